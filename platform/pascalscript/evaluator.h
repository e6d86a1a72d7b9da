#pragma once

#include "platform/pascalscript/ast.h"
#include "platform/pascalscript/checker.h"
#include "platform/pascalscript/runtime.h"
#include "platform/pascalscript/script.h"

#include <memory>
#include <vector>

namespace ps {

struct NativeEntry
{
    std::unique_ptr<RoutineDecl> decl;
    NativeRoutine fn;
};

struct SNode;
struct RoutineCode;

// The checked tree compiled to nodes that refer to resolved slots and routines, so that a run
// does no look-up by name. One Program per compiled script.
class Program
{
public:
    Program(ProgramAst &ast, const Checker &checker, const std::vector<NativeEntry> &natives,
            bool shortCircuit);
    ~Program();

    // Program variables back to zero, then their initial values, then the main block.
    void run(Rt &rt);
    std::vector<Value> &globals() { return m_globals; }
    const std::vector<TypeRef> &globalTypes() const { return m_globalTypes; }
    // Whether the last run wrote the registered variable at `slot`.
    bool assigned(int slot) const
    {
        return slot >= 0 && size_t(slot) < m_assigned.size() && m_assigned[size_t(slot)];
    }

    // The value of a constant expression, for the checker.
    static Value fold(Expr &e);

private:
    std::vector<Value> m_globals;
    std::vector<Value> m_zeros;
    std::vector<TypeRef> m_globalTypes;
    int m_registered = 0;
    std::vector<unsigned char> m_assigned;
    std::vector<std::pair<int, std::unique_ptr<struct ENode>>> m_inits;
    std::vector<std::unique_ptr<RoutineCode>> m_routines;
    std::unique_ptr<SNode> m_main;
};

// The zero value of a type: 0, 0.0, '', #0, False, Empty, arrays of zeros.
Value zeroOf(const Type &t);
// A value converted to a type with the rules of variants (for registered variables, native
// results and variant operands).
Value convertTo(const Value &v, const Type &t, const FormatSettings &fs);

} // namespace ps
