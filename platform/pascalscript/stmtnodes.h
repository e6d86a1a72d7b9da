/*
 * Runs the statements of a compiled script by walking a tree: a node's exec does its own work and
 * calls exec on its child statements. The Flow it returns steers the parent: Normal goes on to the
 * next statement, Break ends the nearest loop, and Exit passes through loops to whoever runs the
 * tree. Errors travel as C++ exceptions instead, and the try nodes catch them. Variables, call
 * frame and the error being handled are shared through Rt, and the nodes other than Block call
 * rt.tick with their position before evaluating anything.
 */
#pragma once

// Statement nodes of a compiled program.

#include "platform/pascalscript/exprnodes.h"

namespace ps::node {

// ---- statements

struct Block : SNode
{
    std::vector<SP> list;
    Flow exec(Rt &) override;
};

// The first flow other than Normal skips the rest of the list and goes up unchanged, which is how
// a Break inside nested blocks reaches its loop.
inline Flow runList(Rt &rt, std::vector<SP> &list)
{
    for (SP &s : list) {
        const Flow f = s->exec(rt);
        if (f != Flow::Normal)
            return f;
    }
    return Flow::Normal;
}

inline Flow Block::exec(Rt &rt) { return runList(rt, list); }

struct EmptyStmt : SNode
{
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        return Flow::Normal;
    }
};

struct Assign : SNode
{
    EP target, value;
    bool copyArray = false;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        // The value is computed before the target is looked up, so no pointer to the target is
        // held while the expression runs.
        Value v = value->eval(rt);
        // Array values share their storage through a shared_ptr, so without this copy both
        // variables would change together. Only the outer level is copied: elements that are
        // arrays themselves stay shared.
        if (copyArray && v.a())
            v = Value::fromArray(std::make_shared<Array>(*v.a()));
        *target->ref(rt) = std::move(v);
        return Flow::Normal;
    }
};

struct AssignChar : SNode
{
    EP target, index, value;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const QString c = value->eval(rt).s();
        const qint64 i = index->eval(rt).i();
        Value *s = target->ref(rt);
        // Script strings count from 1: in 'abc', index 3 replaces position 2, while 0 and 4 go to
        // indexError. The length never changes, and an empty value writes a zero character.
        if (i < 1 || i > s->s().size())
            indexError(i);
        s->s()[i - 1] = c.isEmpty() ? QChar(0) : c.at(0);
        return Flow::Normal;
    }
};

struct ExprStmt : SNode
{
    EP e;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        e->eval(rt);
        return Flow::Normal;
    }
};

struct If : SNode
{
    EP cond;
    SP then, otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        if (cond->eval(rt).b())
            return then->exec(rt);
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct While : SNode
{
    EP cond;
    SP body;
    Flow exec(Rt &rt) override
    {
        for (;;) {
            // Ticks on each round, so a loop whose body is an empty block still passes through
            // rt.tick.
            rt.tick(row, col);
            if (!cond->eval(rt).b())
                return Flow::Normal;
            const Flow f = body->exec(rt);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit)
                return f;
        }
    }
};

struct Repeat : SNode
{
    std::vector<SP> list;
    EP cond;
    Flow exec(Rt &rt) override
    {
        for (;;) {
            rt.tick(row, col);
            const Flow f = runList(rt, list);
            if (f == Flow::Break)
                return Flow::Normal;
            if (f == Flow::Exit)
                return f;
            // Tested after the body, which therefore runs at least once, and ends the loop when
            // true. A flow other than Break or Exit cuts the list short but still arrives here.
            if (cond->eval(rt).b())
                return Flow::Normal;
        }
    }
};

struct For : SNode
{
    EP var, from, to;
    bool down = false;
    Type::Sub sub;
    SP body;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        // Both bounds are read once, before the first round, so changes the body makes to them
        // have no effect on the number of rounds.
        const qint64 a = from->eval(rt).i();
        const qint64 b = to->eval(rt).i();
        Value *v = var->ref(rt);
        if (down ? a < b : a > b)
            return Flow::Normal;
        // The count lives in `i`, not in the script's variable: a value the body assigns to the
        // variable is overwritten on the next round. From 1 to 3 writes 1, 2, 3 and leaves 3
        // behind.
        for (qint64 i = a;; down ? --i : ++i) {
            *v = Value::fromInt(narrow(i, sub));
            const Flow f = body->exec(rt);
            if (f == Flow::Break || f == Flow::Exit)
                return f == Flow::Exit ? f : Flow::Normal;
            // Compared before stepping, so `i` never moves past the last bound and cannot overflow
            // when that bound is the end of the qint64 range.
            if (i == b)
                return Flow::Normal;
            rt.tick(row, col);
            // Looked up again because the body ran in between and may have moved the variable's
            // storage.
            v = var->ref(rt);
        }
    }
};

struct CaseInt : SNode
{
    EP selector;
    struct Label { qint64 lo, hi; int branch; };
    std::vector<Label> labels;
    std::vector<SP> branches;
    std::unique_ptr<Block> otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const qint64 v = selector->eval(rt).i();
        // The first matching label wins, and both ends of a range belong to it. With a label 3 to
        // 5 for branch 1, the value 4 runs branches[1]; several labels may name the same branch.
        for (const Label &l : labels)
            if (v >= l.lo && v <= l.hi)
                return branches[size_t(l.branch)]->exec(rt);
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct CaseString : SNode
{
    EP selector;
    struct Label { QString lo, hi; bool range; int branch; };
    std::vector<Label> labels;
    std::vector<SP> branches;
    std::unique_ptr<Block> otherwise;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        const Value v = selector->eval(rt);
        const QString &s = v.s();
        for (const Label &l : labels) {
            // QString compares by character code, so case matters and longer texts can fall inside
            // a range: 'a' to 'c' takes 'bz' but not 'cat'. `hi` is read only for ranges.
            if (l.range ? (l.lo <= s && s <= l.hi) : s == l.lo)
                return branches[size_t(l.branch)]->exec(rt);
        }
        return otherwise ? otherwise->exec(rt) : Flow::Normal;
    }
};

struct TryExcept : SNode
{
    std::vector<SP> body, handler;
    SP on;             // the `on ... do` statement, in place of `handler`
    int excSlot = -1;  // where `on E: Exception` keeps E's message and class name
    bool excGlobal = true;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        QString message, className;
        // An error can surface from deep inside nested calls, so the place where this statement
        // runs is noted before the body starts.
        const Value *saveLocals = rt.locals;
        Value **saveRefs = rt.refs;
        Frame *saveFrame = rt.frame;
        const int saveDepth = rt.depth;
        try {
            return runList(rt, body);
        } catch (const RuntimeError &e) {
            if (e.fatal())
                throw;
            message = e.message();
            className = e.className;
        } catch (const std::bad_alloc &) {
            // Has to stand before the std::exception handler, which would catch it too. As a fatal
            // error it passes through enclosing script handlers as well.
            throw RuntimeError(QStringLiteral("Out of memory"), true);
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
            className = exceptionClassName(e);
        }
        // Put back before the store below, which may write through rt.locals. The handler runs
        // outside the C++ catch blocks, so an error it raises goes to the next enclosing try.
        rt.locals = const_cast<Value *>(saveLocals);
        rt.refs = saveRefs;
        rt.frame = saveFrame;
        rt.depth = saveDepth;
        if (excSlot >= 0) {
            Value *store = excGlobal ? rt.globals : rt.locals;
            store[excSlot] = Value::fromString(message);
            store[excSlot + 1] = Value::fromString(className);
        }
        const QString outer = rt.lastError, outerClass = rt.lastClass;
        // A bare `raise` in the handler takes its text and class name from here.
        rt.lastError = message;
        rt.lastClass = className;
        const Flow f = on ? on->exec(rt) : runList(rt, handler);
        rt.lastError = outer;
        rt.lastClass = outerClass;
        return f;
    }
};

struct TryFinally : SNode
{
    std::vector<SP> body, handler;
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        Flow f;
        try {
            f = runList(rt, body);
        } catch (const RuntimeError &e) {
            if (!e.fatal())
                runList(rt, handler);
            throw;
        } catch (const std::bad_alloc &) {
            throw RuntimeError(QStringLiteral("Out of memory"), true);
        } catch (const std::exception &) {
            runList(rt, handler);
            throw;
        }
        // Reached when the body ended without an error, also through Break or Exit. The handler's
        // own flow wins if it is not Normal; otherwise the body's flow continues, so an Exit in
        // the body still leaves the routine afterwards.
        const Flow g = runList(rt, handler);
        return g != Flow::Normal ? g : f;
    }
};

struct Raise : SNode
{
    EP message; // null: raise the handled exception again
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        RuntimeError e(message ? message->eval(rt).s() : rt.lastError);
        // Raising again keeps the class name of the handled error; a new error keeps the default
        // "Exception". Either way the position becomes that of this statement.
        if (!message)
            e.className = rt.lastClass;
        e.row = row;
        e.col = col;
        throw e;
    }
};

struct Jump : SNode
{
    Flow flow;
    explicit Jump(Flow f) : flow(f) {}
    Flow exec(Rt &rt) override
    {
        rt.tick(row, col);
        return flow;
    }
};

} // namespace ps::node
