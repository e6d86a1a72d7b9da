#pragma once

#include "import_engine/essexception.h"

// Raised for a position outside the named values.
class EssNoSuchIndex : public EssException
{
public:
    using EssException::EssException;
};
