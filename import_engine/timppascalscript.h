#pragma once

#include "import_engine/timpscript.h"

#include "platform/pascalscript/script.h"

// A filter script compiled by the interpreter: the script object with the engine's routines
// and variables registered into it.
class TImpPascalScript : public TImpScript
{
public:
    explicit TImpPascalScript(const QString &AName)
        : TImpScript(AName)
    {
    }

    ps::Script &script() { return m_script; }
    const ps::Script &script() const { return m_script; }

private:
    ps::Script m_script;
};
