#pragma once

#include "import_engine/essexception.h"

// Raised for no named value of that name.
class EssNoSuchName : public EssException
{
public:
    using EssException::EssException;
};
