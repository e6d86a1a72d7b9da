/*
 * Checks that damaged, foreign or oversized workbooks end in a WorkbookError with the right code,
 * and that nothing else escapes. Inputs are fixtures, cut or altered copies of them, or small zips
 * built on the spot in a temporary directory. They pass through readAll(), which failureOf() turns
 * into a number, while scan() drives XmlScanner alone on XML held in memory. Fixed cases come
 * first, then limits, then random damage from fixed seeds. The fixtures are found through the
 * MIRVO_SOURCE_DIR environment variable.
 */
#include "platform/workbook/workbook.h"
#include "platform/workbook/workbookerror.h"
#include "platform/workbook/xmlscanner.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <zip.h>

using namespace wb;

namespace {

// With MIRVO_SOURCE_DIR unset the path starts at /tests, so the variable must be set before the
// tests run.
QString fixture(const QString &name)
{
    return qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/tests/fixtures/workbook/") + name;
}

// A file that can't be opened and an empty one give the same result, so a caller that needs
// content has to check for it, as truncatedAndCorrupted() does.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &data)
{
    // WriteOnly truncates, so a short file written over a longer one keeps no old tail. The
    // destructor closes the file, which puts the data on disk before the caller reads it back.
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Opens the file and reads every sheet.
void readAll(const QString &path, const ReadLimits &limits = ReadLimits())
{
    Workbook w = Workbook::open(path, limits);
    for (int i = 0; i < w.sheetCount(); ++i)
        w.sheet(i);
}

// The error code raised while reading the file; -1 when it reads.
int failureOf(const QString &path, const ReadLimits &limits = ReadLimits())
{
    try {
        readAll(path, limits);
    } catch (const WorkbookError &e) {
        // Callers tell an error from success by the sign, so the codes must stay at zero or above.
        // Other exception types are not caught here and pass on to the test.
        return int(e.code());
    }
    return -1;
}

// Writes the entries in the order given, replacing whatever archive was at the path.
void makeZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    QVERIFY(z);
    for (const auto &e : entries) {
        // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees
        // it. The bytes are read in zip_close(), so the entries must stay alive and unchanged
        // until then.
        zip_source_t *src = zip_source_buffer(z, e.second.constData(), zip_uint64_t(e.second.size()), 0);
        QVERIFY(zip_file_add(z, e.first.constData(), src, ZIP_FL_OVERWRITE) >= 0);
    }
    // The archive is written here, so this is also where write errors show.
    QCOMPARE(zip_close(z), 0);
}

// Every entry of a zip file, by name.
QList<QPair<QByteArray, QByteArray>> zipEntries(const QString &path)
{
    QList<QPair<QByteArray, QByteArray>> out;
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // st.size is the uncompressed size, which is what zip_fread() delivers, so the buffer is
        // filled in one call.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t *f = zip_fopen_index(z, zip_uint64_t(i), 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // The name belongs to the archive handle; QByteArray copies it, so it outlives
        // zip_discard().
        out.append({QByteArray(st.name), data});
    }
    // Discarding closes the archive without writing anything back to the fixture.
    zip_discard(z);
    return out;
}

// The tokens of an XML text read in chunks of the given size, as one line.
QString scan(const QByteArray &xml, int chunk)
{
    qsizetype at = 0;
    XmlScanner s(
        [&](char *buffer, qint64 size) {
            // The amount handed over is the least of the room in the buffer, the chunk size and
            // what is left. Ten bytes in chunks of 3 arrive as 3, 3, 3 and 1, and after that the
            // result is 0, which marks the end.
            const qint64 n = std::min<qint64>({size, chunk, xml.size() - at});
            memcpy(buffer, xml.constData() + at, size_t(n));
            at += n;
            return n;
        },
        QStringLiteral("test.xml"), 1 << 20);
    QStringList out;
    for (;;) {
        const auto t = s.next();
        if (t == XmlScanner::End)
            break;
        if (t == XmlScanner::StartElement) {
            QString item = QStringLiteral("S:") + QString::fromUtf8(s.name().data(), qsizetype(s.name().size()));
            // Only the attribute x is looked at. A null string is taken as no such attribute; an
            // empty one that isn't null would print as (x=).
            const QString x = s.attributeText("x");
            if (!x.isNull())
                item += QStringLiteral("(x=%1)").arg(x);
            out << item;
        } else if (t == XmlScanner::EndElement) {
            out << QStringLiteral("E:") + QString::fromUtf8(s.name().data(), qsizetype(s.name().size()));
        } else {
            const auto text = s.text();
            out << QStringLiteral("T:") + QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestDamaged : public QObject
{
    Q_OBJECT

private slots:
    void xmlScanner_data();
    void xmlScanner();
    void xmlRefusals_data();
    void xmlRefusals();
    void refusals_data();
    void refusals();
    void limits_data();
    void limits();
    void truncatedAndCorrupted_data();
    void truncatedAndCorrupted();
    void corruptedParts_data();
    void corruptedParts();
};

void TestDamaged::xmlScanner_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("tokens");
    // The byte order mark, declaration, comment and final newline give no tokens, and prefixes are
    // dropped from element and attribute names. The CDATA section forms a text token of its own,
    // apart from the text after it, in which &#x41; is A and &#233; is é.
    QTest::newRow("prefixes, references, CDATA")
        << QByteArray("\xEF\xBB\xBF<?xml version='1.0'?><!-- c --><p:a xmlns:p='u' q:x=\"1&amp;2\">"
                      "<![CDATA[<&>]]>t&lt;&#x41;&#233;</p:a>\n")
        << QString::fromUtf8("S:a(x=1&2) T:<&> T:t<Aé E:a");
    // A > inside quotes doesn't end the tag, an empty element gives both a start and an end, and
    // the CR LF pair is reported as a single LF.
    QTest::newRow("empty element and quotes holding >")
        << QByteArray("<a><b x='>'/>\r\n</a>") << "S:a S:b(x=>) E:b T:\n E:a";
}

// Chunks of one byte split every tag, reference and multibyte character across reads, while the
// largest size delivers the whole text at once.
void TestDamaged::xmlScanner()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, tokens);
    // the same tokens whatever the size of the chunks the part arrives in
    for (int chunk : {1, 2, 3, 7, 1 << 16})
        QCOMPARE(scan(xml, chunk), tokens);
}

void TestDamaged::xmlRefusals_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("code");
    const int damaged = int(ErrorCode::Damaged);
    QTest::newRow("crossed tags") << QByteArray("<a><b></a></b>") << damaged;
    QTest::newRow("truncated") << QByteArray("<a><b>text") << damaged;
    QTest::newRow("truncated tag") << QByteArray("<a><b x='1") << damaged;
    QTest::newRow("unknown entity") << QByteArray("<a>&ent;</a>") << damaged;
    // XML has no character number zero, not even written as a reference.
    QTest::newRow("NUL reference") << QByteArray("<a>&#0;</a>") << damaged;
    QTest::newRow("unquoted attribute") << QByteArray("<a x=1/>") << damaged;
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << damaged;
    QTest::newRow("no root") << QByteArray("  ") << damaged;
    // The declaration itself is refused, with a code that sets it apart from malformed XML.
    QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>")
                                   << int(ErrorCode::Refused);
    // The length is given because the text contains NUL bytes: two for the byte order mark and two
    // for each of four characters make 10.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0a\0/\0>\0", 10) << int(ErrorCode::Unsupported);
}

void TestDamaged::xmlRefusals()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, code);
    try {
        scan(xml, 3);
        QFAIL("read without error");
    } catch (const WorkbookError &e) {
        QCOMPARE(int(e.code()), code);
        // The message has to name the part, here the name scan() gave the scanner.
        QVERIFY(e.message().contains(QLatin1String("test.xml")));
    }
}

void TestDamaged::refusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "missing.xlsx" << int(ErrorCode::CannotOpen);
    // The content decides the format: the extension xlsx doesn't make plain text a damaged
    // workbook.
    QTest::newRow("text named xlsx") << "text.xlsx" << int(ErrorCode::UnknownFormat);
    QTest::newRow("empty file") << "empty.xls" << int(ErrorCode::UnknownFormat);
    QTest::newRow("zip without workbook") << "other.xlsx" << int(ErrorCode::UnknownFormat);
    QTest::newRow("document type in a sheet") << "doctype.xlsx" << int(ErrorCode::Refused);
    QTest::newRow("missing sheet part") << "nosheet.xlsx" << int(ErrorCode::Damaged);
    // The table built for this row holds one string, so 0 is the sole valid index, and the cell
    // asks for 1.
    QTest::newRow("shared string out of range") << "badindex.xlsx" << int(ErrorCode::Damaged);
    // A zip keeps its directory at the end, so the first half lacks it, but its opening bytes
    // still mark it as a zip. That makes it damaged and not of unknown format.
    QTest::newRow("half a zip") << "half.xlsx" << int(ErrorCode::Damaged);
    QTest::newRow("compound file without workbook") << "noworkbook.xls" << int(ErrorCode::UnknownFormat);
    QTest::newRow("BIFF5") << "biff5.xls" << int(ErrorCode::Unsupported);
    QTest::newRow("half a compound file") << "half.xls" << int(ErrorCode::Damaged);
    QTest::newRow("ods with damaged content") << "broken.ods" << int(ErrorCode::Damaged);
}

void TestDamaged::refusals()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray xlsx = readFile(fixture(QStringLiteral("basic.xlsx")));
    const QByteArray xls = readFile(fixture(QStringLiteral("formulas.xls")));
    // The sheet entry in the workbook part points to r1, whose target is relative to the xl
    // folder. badindex.xlsx supplies that sheet and nosheet.xlsx leaves it out.
    const QByteArray rels = "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
                            "<Relationship Id='r1' Type='x/worksheet' Target='sheet.xml'/>"
                            "<Relationship Id='r2' Type='x/sharedStrings' Target='strings.xml'/></Relationships>";
    const QByteArray workbook = "<workbook><sheets><sheet name='S' r:id='r1'/></sheets></workbook>";
    // The row's name selects how the file is made. No branch handles missing.xlsx, so nothing
    // exists at its path.
    if (name == QLatin1String("text.xlsx"))
        writeFile(path, "Titre;Montant\nA;1\n");
    else if (name == QLatin1String("empty.xls"))
        writeFile(path, QByteArray());
    else if (name == QLatin1String("other.xlsx"))
        makeZip(path, {{"hello.txt", "hello"}});
    else if (name == QLatin1String("doctype.xlsx"))
        QVERIFY(QFile::copy(fixture(name), path));
    else if (name == QLatin1String("nosheet.xlsx"))
        makeZip(path, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels}});
    else if (name == QLatin1String("badindex.xlsx"))
        makeZip(path, {{"xl/workbook.xml", workbook}, {"xl/_rels/workbook.xml.rels", rels},
                       {"xl/strings.xml", "<sst><si><t>a</t></si></sst>"},
                       {"xl/sheet.xml", "<worksheet><sheetData><row><c t='s'><v>1</v></c></row></sheetData></worksheet>"}});
    else if (name == QLatin1String("half.xlsx"))
        writeFile(path, xlsx.left(xlsx.size() / 2));
    else if (name == QLatin1String("noworkbook.xls")) {
        QByteArray patched = xls;
        // Names in a compound file are stored as UTF-16, low byte first. The explicit length of 16
        // keeps the NUL bytes, at which a plain literal would stop.
        const QByteArray wide = QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16);
        const qsizetype at = patched.indexOf(wide);
        QVERIFY(at > 0);
        // One changed letter hides the stream while the container around it stays well formed, so
        // the expected code is UnknownFormat and not Damaged.
        patched[at] = 'X';
        writeFile(path, patched);
    } else if (name == QLatin1String("biff5.xls")) {
        QByteArray patched = xls;
        const qsizetype at = patched.indexOf(QByteArray("\x09\x08\x10\x00\x00\x06", 6));
        QVERIFY(at > 0);
        // The version is stored low byte first, so its high byte is the last of the six matched:
        // 00 06 becomes 00 05.
        patched[at + 5] = 0x05; // BOF version 0x0500
        writeFile(path, patched);
    } else if (name == QLatin1String("half.xls"))
        writeFile(path, xls.left(1536));
    else if (name == QLatin1String("broken.ods"))
        makeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                       {"content.xml", "<office:document-content xmlns:office='urn:oasis:names:tc:opendocument:xmlns:office:1.0'><office:body>"}});
    try {
        readAll(path);
        QFAIL("read without error");
    } catch (const WorkbookError &e) {
        QCOMPARE(int(e.code()), code);
        QVERIFY(!e.message().isEmpty());
        QVERIFY(e.message().startsWith(errorCodeText(e.code())));
    }
}

void TestDamaged::limits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("limit");
    // Rows must stream exactly the column's type, hence the qint64 casts below; a plain int would
    // not match.
    QTest::addColumn<qint64>("value");
    // The cell limit is tried on all three formats. Here and below, a value has to lie under what
    // the fixture contains, or the file would simply read.
    for (const char *f : {"basic.xlsx", "basic.ods", "basic.xls"})
        QTest::addRow("%s cells", f) << f << "cells" << qint64(5);
    QTest::newRow("hand.xlsx shared string length") << "hand.xlsx" << "string" << qint64(8);
    QTest::newRow("basic.xlsx inline string length") << "basic.xlsx" << "string" << qint64(8);
    QTest::newRow("basic.ods string length") << "basic.ods" << "string" << qint64(3);
    QTest::newRow("basic.xls SST string length") << "basic.xls" << "string" << qint64(100);
    QTest::newRow("hand.xlsx shared strings") << "hand.xlsx" << "strings" << qint64(1);
    QTest::newRow("basic.xlsx part bytes") << "basic.xlsx" << "part" << qint64(500);
    QTest::newRow("basic.ods part bytes") << "basic.ods" << "part" << qint64(500);
    QTest::newRow("basic.xls file bytes") << "basic.xls" << "file" << qint64(4096);
    QTest::newRow("basic.ods rows") << "basic.ods" << "rows" << qint64(3);
    QTest::newRow("basic.xlsx rows") << "basic.xlsx" << "rows" << qint64(3);
}

void TestDamaged::limits()
{
    QFETCH(QString, file);
    QFETCH(QString, limit);
    QFETCH(qint64, value);
    // Without this check, a fixture too large for the defaults would pass the test whatever limit
    // the row names.
    QCOMPARE(failureOf(fixture(file)), -1); // reads within the default limits
    // One limit is lowered and the others keep their defaults, so TooLarge can be put down to that
    // one.
    ReadLimits limits;
    if (limit == QLatin1String("cells"))
        limits.maxCellsPerSheet = value;
    else if (limit == QLatin1String("string"))
        limits.maxStringLength = int(value);
    else if (limit == QLatin1String("strings"))
        limits.maxSharedStrings = value;
    else if (limit == QLatin1String("part"))
        limits.maxPartBytes = value;
    else if (limit == QLatin1String("file"))
        limits.maxFileBytes = value;
    else if (limit == QLatin1String("rows"))
        limits.maxRows = int(value);
    QCOMPARE(failureOf(fixture(file), limits), int(ErrorCode::TooLarge));
}

void TestDamaged::truncatedAndCorrupted_data()
{
    QTest::addColumn<QString>("file");
    for (const char *f : {"basic.xlsx", "hand.xlsx", "basic.ods", "basic.xls", "formulas.xls"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

void TestDamaged::truncatedAndCorrupted()
{
    QFETCH(QString, file);
    const QByteArray original = readFile(fixture(file));
    QVERIFY(!original.isEmpty());
    QTemporaryDir dir;
    // The damaged copy keeps the extension, basic.xlsx giving damaged.xlsx, and all attempts
    // overwrite this one path.
    const QString path = dir.filePath(QStringLiteral("damaged") + file.mid(file.lastIndexOf('.')));
    // A fixed seed repeats the same damage on every run, so a failure can be reproduced.
    QRandomGenerator random(20261221);
    int failures = 0, reads = 0;
    auto attempt = [&](const QByteArray &data) {
        writeFile(path, data);
        // a damaged file either reads or raises WorkbookError; anything else ends the test
        if (failureOf(path) >= 0)
            ++failures;
        else
            ++reads;
    };
    // Cuts at 1/24 to 23/24 of the length, never the whole file. Multiplying before dividing
    // matters: k / 24 alone would be 0 each time.
    for (int k = 1; k < 24; ++k)
        attempt(original.left(original.size() * k / 24));
    for (int k = 0; k < 300; ++k) {
        QByteArray data = original;
        // One to four bytes are overwritten. A new value may equal the old one, so an attempt may
        // leave the file as it was, and reading it is then a fair outcome.
        const int flips = 1 + int(random.bounded(4));
        for (int f = 0; f < flips; ++f)
            data[qsizetype(random.bounded(quint32(data.size())))] = char(random.bounded(256));
        attempt(data);
    }
    QVERIFY(failures >= 23); // every truncation at least is refused
    // 23 truncations and 300 random changes make 323, each counted once.
    QCOMPARE(failures + reads, 323);
}

void TestDamaged::corruptedParts_data()
{
    QTest::addColumn<QString>("file");
    // The fixtures here are zips, since the test takes them apart and rebuilds them with libzip.
    for (const char *f : {"basic.xlsx", "hand.xlsx", "basic.ods"})
        QTest::newRow(f) << QString::fromLatin1(f);
}

// The parts themselves damaged inside a sound zip, so that the XML readers meet the damage.
void TestDamaged::corruptedParts()
{
    QFETCH(QString, file);
    const auto entries = zipEntries(fixture(file));
    // Also stops the test when the fixture can't be opened, as zipEntries() then returns an empty
    // list.
    QVERIFY(entries.size() > 3);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    QRandomGenerator random(42);
    int failures = 0, reads = 0;
    for (int k = 0; k < 400; ++k) {
        // Damage is done to a copy, so it doesn't build up from round to round.
        auto damaged = entries;
        const qsizetype part = qsizetype(random.bounded(quint32(damaged.size())));
        QByteArray &data = damaged[part].second;
        // An empty part has no position to damage. The round is skipped and counted nowhere, so
        // the totals need not reach 400.
        if (data.isEmpty())
            continue;
        // Three kinds of damage: one byte replaced, the part cut short, or up to 20 of its own
        // bytes inserted again elsewhere. The position is below the size, so a cut removes at
        // least one byte and may empty the part.
        const int how = int(random.bounded(3));
        const qsizetype at = qsizetype(random.bounded(quint32(data.size())));
        // The 13 characters are ones that carry meaning in XML markup or references, plus a byte
        // that is never valid in UTF-8. bounded(13) stops short of the literal's closing NUL.
        if (how == 0)
            data[at] = "<>&\"'/=;#x0 \xFF"[random.bounded(13)];
        else if (how == 1)
            data.truncate(at);
        else
            data.insert(at, data.mid(qsizetype(random.bounded(quint32(data.size()))), 20));
        makeZip(path, damaged);
        if (failureOf(path) >= 0)
            ++failures;
        else
            ++reads;
    }
    // Both outcomes must occur, so a reader that refuses everything fails the test just as one
    // that accepts everything does.
    QVERIFY(failures > 0);
    QVERIFY(reads > 0); // some damage leaves a readable file (inside a text, for example)
}

QTEST_APPLESS_MAIN(TestDamaged)
#include "tst_damaged.moc"
