#pragma once

#include "import_engine/essexception.h"

// Raised for syntax and evaluation errors of an expression.
class EssExpressionError : public EssException
{
public:
    using EssException::EssException;
};
