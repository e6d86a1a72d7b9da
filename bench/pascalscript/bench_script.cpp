// Runs a typical code-helper script (string routines, a lookup through a native routine, a
// case) a million times, compiled once, and the same logic in Lua 5.4 in the same run.

#include "platform/pascalscript/script.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTextStream>

#include <cstdio>

namespace {

// Measures how many times per second one compiled script runs in this process, against a Lua
// program started as a child process. main calls runScript() and then runLua(); both return a
// rate, with 0 for failure, and main turns a 0 from either into a failing exit code. readFile()
// gives a null string when the file cannot be opened.
QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

double runScript(int runs, QString &lastResult)
{
    const QHash<QString, QString> codes = {{QStringLiteral("ABC"), QStringLiteral("alpha")},
                                           {QStringLiteral("DEF"), QStringLiteral("delta")}};
    ps::Script script;
    script.setSource(readFile(QStringLiteral(MIRVO_SOURCE_DIR "/bench/pascalscript/helper.pas")));
    script.setShortCircuit(true);
    // Must be set before compile(), since the hook declares the lookup routine and the variable
    // through which each run gets its input and returns its result. An unknown key gives Null
    // instead of an error.
    script.setCompileHook([&](ps::Script &s) {
        s.addRoutine(QStringLiteral("function Lookup_Get(ALookupname,AKey:String):Variant;"),
                     [&](ps::NativeCall &c) {
                         const auto it = codes.constFind(c.text(1));
                         c.setResult(it == codes.constEnd() ? Variant::null() : Variant(*it));
                     });
        s.addVariable(QStringLiteral("value"), QStringLiteral("variant"));
    });
    if (!script.compile()) {
        for (const ps::Message &m : script.messages())
            std::fprintf(stderr, "%d: %s\n", m.row, qPrintable(m.text));
        return 0;
    }
    const Variant inputs[3] = {Variant(QStringLiteral("  abc-123 ")),
                               Variant(QStringLiteral("def-9")), Variant(QStringLiteral("xyz"))};
    Variant result;
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= runs; ++i) {
        // The input is set again before each run because the result is read from the same
        // variable. A million runs end on index 1000000 % 3 = 1, so the printed last value comes
        // from "def-9".
        script.setVariant(QStringLiteral("value"), inputs[i % 3]);
        if (!script.execute()) {
            std::fprintf(stderr, "run failed: %s\n", qPrintable(script.errorText()));
            return 0;
        }
        result = script.variant(QStringLiteral("value"));
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    lastResult = result.isNull() ? QStringLiteral("Null") : result.toString();
    return runs / seconds;
}

double runLua(int runs)
{
    QProcess lua;
    lua.start(QStringLiteral("lua5.4"),
              {QStringLiteral(MIRVO_SOURCE_DIR "/bench/pascalscript/helper.lua"),
               QString::number(runs)});
    // False after ten minutes, and also when the interpreter could not be started.
    if (!lua.waitForFinished(600000) || lua.exitCode() != 0) {
        std::fprintf(stderr, "lua5.4 failed: %s\n", qPrintable(lua.errorString()));
        return 0;
    }
    // The Lua program must print just its rate; other text converts to 0 and counts as a failure.
    return QString::fromLatin1(lua.readAllStandardOutput()).trimmed().toDouble();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = 1000000;
    QString last;
    const double ours = runScript(runs, last);
    const double peer = runLua(runs);
    std::printf("script: %d executions of bench/pascalscript/helper.pas, last value %s\n", runs,
                qPrintable(last));
    std::printf("script: %.0f exec/s; lua: %.0f exec/s; ratio %.2f\n", ours, peer,
                peer > 0 ? ours / peer : 0.0);
    return ours > 0 && peer > 0 ? 0 : 1;
}
