// Runs every script of corpus/ and compares what it prints, and how it fails, with the
// .expected file beside it.
//
// A script prints with Print(v) (any value) and reaches the host through Lookup(key), which
// answers from a small table, and the registered variables value (variant), count (integer),
// name (string) and ratio (double). A first-line comment "// @limits steps=N depth=N length=N"
// (and elements=N) sets the caps and "// @shortcircuit off" turns short-circuit evaluation off.
//
// Expected output: one line per Print, then, when the run fails,
// "runtime error <row>:<col>: <text>", or when the compilation fails,
// "compile error <row>: <text>" and "at: <the faulty row of the source>". A line
// "after: value=<text> count=<n>" is written when the script sets @report.

#include "platform/pascalscript/script.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

class TestCorpus : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
};

namespace {

QString corpusDir()
{
    return QString::fromLocal8Bit(qgetenv("MIRVO_SOURCE_DIR"))
           + QStringLiteral("/tests/platform/pascalscript/corpus");
}

QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString run(const QString &source)
{
    QStringList out;
    ps::Script script;
    script.setSource(source);
    script.setShortCircuit(!source.contains(QLatin1String("@shortcircuit off")));
    FormatSettings fs = FormatSettings::invariant();
    if (source.contains(QLatin1String("@french")))
        fs = FormatSettings::french();
    script.setFormatSettings(fs);
    ps::Limits limits;
    const QRegularExpression cap(QStringLiteral("(steps|depth|length|elements)=(\\d+)"));
    const QString firstLine = source.section(QLatin1Char('\n'), 0, 0);
    if (firstLine.contains(QLatin1String("@limits"))) {
        for (auto it = cap.globalMatch(firstLine); it.hasNext();) {
            const auto m = it.next();
            const qint64 n = m.captured(2).toLongLong();
            if (m.captured(1) == QLatin1String("steps"))
                limits.maxSteps = n;
            else if (m.captured(1) == QLatin1String("depth"))
                limits.maxCallDepth = int(n);
            else if (m.captured(1) == QLatin1String("length"))
                limits.maxStringLength = n;
            else
                limits.maxArrayLength = n;
        }
    }
    script.setLimits(limits);
    script.setCompileHook([&](ps::Script &s) {
        s.addRoutine(QStringLiteral("procedure Print(const v: Variant);"), [&](ps::NativeCall &c) {
            out << c.text(0);
        });
        s.addRoutine(QStringLiteral("function Lookup(const key: string): variant;"),
                     [](ps::NativeCall &c) {
                         const QString k = c.text(0);
                         if (k == QLatin1String("units"))
                             c.setResult(Variant(qint32(12)));
                         else if (k == QLatin1String("price"))
                             c.setResult(Variant(2.5));
                         else if (k == QLatin1String("label"))
                             c.setResult(Variant(QStringLiteral("Qorv")));
                         else if (k == QLatin1String("fail"))
                             throw ps::RuntimeError(QStringLiteral("Lookup failed for fail"));
                         else
                             c.setResult(Variant::null());
                     });
        s.addVariable(QStringLiteral("value"), QStringLiteral("variant"));
        s.addVariable(QStringLiteral("count"), QStringLiteral("integer"));
        s.addVariable(QStringLiteral("name"), QStringLiteral("string"));
        s.addVariable(QStringLiteral("ratio"), QStringLiteral("double"));
    });
    if (!script.compile()) {
        for (const ps::Message &m : script.messages()) {
            out << QStringLiteral("compile error %1: %2").arg(m.row).arg(m.text);
            out << QStringLiteral("at: %1").arg(script.line(m.row));
        }
        return out.join(QLatin1Char('\n'));
    }
    script.setBeforeExecute([](ps::Script &s) {
        s.setVariant(QStringLiteral("value"), Variant(QStringLiteral("  abc-123 ")));
        s.setInteger(QStringLiteral("count"), 41);
        s.setText(QStringLiteral("name"), QStringLiteral("Mirvo"));
        s.setReal(QStringLiteral("ratio"), 0.5);
    });
    const bool report = source.contains(QLatin1String("@report"));
    script.setAfterExecute([&](ps::Script &s) {
        if (report)
            out << QStringLiteral("after: value=%1 count=%2 name=%3 ratio=%4")
                       .arg(s.text(QStringLiteral("value")))
                       .arg(s.integer(QStringLiteral("count")))
                       .arg(s.text(QStringLiteral("name")))
                       .arg(s.real(QStringLiteral("ratio")));
    });
    if (!script.execute())
        out << QStringLiteral("runtime error %1:%2: %3")
                   .arg(script.errorRow())
                   .arg(script.errorCol())
                   .arg(script.errorText());
    return out.join(QLatin1Char('\n'));
}

} // namespace

void TestCorpus::scripts_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    const QDir dir(corpusDir());
    const QStringList files = dir.entryList({QStringLiteral("*.pas")}, QDir::Files, QDir::Name);
    QVERIFY2(files.size() >= 60, qPrintable(QStringLiteral("%1 scripts").arg(files.size())));
    for (const QString &f : files) {
        const QString base = f.chopped(4);
        const QString expected = readText(dir.filePath(base + QStringLiteral(".expected")));
        QVERIFY2(!expected.isNull(), qPrintable(base + QStringLiteral(".expected is missing")));
        QTest::newRow(qPrintable(base)) << readText(dir.filePath(f)) << expected.trimmed();
    }
}

void TestCorpus::scripts()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    QCOMPARE(run(source).trimmed(), expected);
}

QTEST_GUILESS_MAIN(TestCorpus)
#include "tst_corpus.moc"
