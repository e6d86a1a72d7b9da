#pragma once

#include "import_engine/timpscript.h"

#include "platform/pascalscript/script.h"

#include "platform/value/variant.h"

#include <vector>

class TImpZone;
class TImpZoneField;

// A filter script compiled by the interpreter: the script object with the engine's routines
// and variables registered into it.
class TImpPascalScript : public TImpScript
{
public:
    explicit TImpPascalScript(const QString &AName)
        : TImpScript(AName)
    {
    }

    // The zone fields that an onpost script's variables are bound to, found once for the
    // zone that last ran it (clones share their source's scripts).
    struct Binding
    {
        const TImpZoneField *own = nullptr;
        TImpZoneField *target = nullptr; // none: through the routines
        // Whether the script's text names the variable; one it never names is not bound
        // into the interpreter, and its field gets back the value it would have bound.
        bool mentioned = true;
        int slot = -1; // the script's variable
    };
    const TImpZone *boundZone = nullptr;
    std::vector<Binding> bindings;

    ps::Script &script() { return m_script; }
    const ps::Script &script() const { return m_script; }

private:
    ps::Script m_script;
};
