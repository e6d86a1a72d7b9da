#pragma once

#include "platform/pascalscript/value.h"

namespace ps {

// One running call of a script routine: its slots, and the frame of the routine that
// declares it, through which a nested routine reaches the variables around it.
struct Frame
{
    Value *locals = nullptr;
    Value **refs = nullptr;
    Frame *up = nullptr;
};

// The state of one execution, passed to every node of the compiled program.
struct Rt
{
    const FormatSettings *formats = nullptr;
    Limits limits;
    qint64 steps = 0;
    int depth = 0;
    Value *globals = nullptr;
    Value *locals = nullptr;           // the running routine's value slots
    Value **refs = nullptr;            // the running routine's var parameters
    Frame *frame = nullptr;            // the running routine's frame; none in the main block
    unsigned char *assigned = nullptr; // per registered variable: written by this run
    int row = 0, col = 0;              // the statement being run
    QString lastError;                 // the message of the exception an except block handles
    QString lastClass;                 // and its class name

    void tick(int r, int c)
    {
        row = r;
        col = c;
        if (++steps > limits.maxSteps)
            stepsExceeded();
    }
    void checkLength(qsizetype n) const
    {
        if (n > limits.maxStringLength)
            lengthExceeded();
    }
    [[noreturn]] void stepsExceeded() const;
    [[noreturn]] void lengthExceeded() const;
};

} // namespace ps
