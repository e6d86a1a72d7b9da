#pragma once

#include "import_engine/essexception.h"

// Raised for a value name with a character other than 0-9, A-Z, a-z and _.
class EssBadName : public EssException
{
public:
    using EssException::EssException;
};
