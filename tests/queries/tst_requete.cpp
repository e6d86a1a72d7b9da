/*
 * Checks how TqorvRequete turns a query file into a model and back, using a sample built in code,
 * small XML texts written to a temporary folder and the files under data/Requetes. Reading goes
 * through LoadFromFile, writing through SaveToFile or toFileContents; wherever a loaded query is
 * written again, its text first passes through editorText. Load failures are expected as
 * QueryFileError. The lookup test at the end needs no file: it fills a TLookupList in memory.
 */
#include "queries/queryfileerror.h"
#include "queries/tlookuplist.h"
#include "queries/tqorvrequete.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// Query files: the layout written, what reading keeps and lower-cases, defaults, several
// query elements, errors, and the lookups' search by type code.
class TestRequete : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void reading_data();
    void reading();
    void severalQueriesAndReload();
    void errors_data();
    void errors();
    void shippedFilesRewriteIdentically();
    void findByName();

private:
    QString write(const QByteArray &contents);
    // One folder serves the whole run and is deleted with the test object, so file names must not
    // clash between tests: write() numbers its files, the other tests use fixed names.
    QTemporaryDir m_dir;
    int m_count = 0;
};

namespace {

// The texts hold characters that XML must escape in attributes (ampersand, quotes, angle
// brackets), and the labels go beyond ASCII. The parameters cover a date without a default and an
// int, a double and a string with one.
TqorvRequete sample(const QString &sql)
{
    TqorvRequete q;
    q.FName = QStringLiteral("Ventes & \"retours\"");
    q.FDescription = QStringLiteral("Par <mois>");
    q.FName_EN = QStringLiteral("Sales");
    q.FDescription_EN = QStringLiteral("It's by month");
    q.FCategory = QStringLiteral("Ventes");
    q.FCategory_EN = QStringLiteral("Sales");
    q.FQuery = sql;
    // The empty default must leave no default attribute in the file; roundTrip() looks for this
    // parameter's complete line.
    q.FParams.append({QStringLiteral("debut"), QStringLiteral("dat"), QStringLiteral("Du"), {}});
    q.FParams.append({QStringLiteral("n"), QStringLiteral("int"), QStringLiteral("Nombre"), 12});
    q.FParams.append({QStringLiteral("taux"), QStringLiteral("dbl"), QStringLiteral("Taux"), 12.5});
    q.FParams.append({QStringLiteral("nom"), QStringLiteral("str"), QStringLiteral("Nom"),
                      QStringLiteral("a&b")});
    // One column has iskey and isInvisible set, the other total and group, so flags left off must
    // come back off as well.
    TSQLColumn key;
    key.name = QStringLiteral("idtitre");
    key.typ = QStringLiteral("int");
    key.libelle = QStringLiteral("N°");
    key.iskey = true;
    key.isInvisible = true;
    TSQLColumn amount;
    amount.name = QStringLiteral("montant");
    amount.typ = QStringLiteral("dbl");
    amount.format = QStringLiteral("#,##0.00");
    amount.libelle = QStringLiteral("Montant");
    amount.total = true;
    amount.group = true;
    q.FColumns = {key, amount};
    return q;
}

} // namespace

// Returns the path of the new file, or an empty string when it can't be opened. The counter is
// raised before use, so the first file is q1.sql and no call overwrites the file of an earlier
// one.
QString TestRequete::write(const QByteArray &contents)
{
    const QString path = m_dir.filePath(QStringLiteral("q%1.sql").arg(++m_count));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(contents);
    return path;
}

void TestRequete::roundTrip_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("one line") << "SELECT 1";
    QTest::newRow("several lines") << "SELECT a,\n       b\nFROM t\nWHERE x = :n";
    // A CDATA section ends at the first ]]>, so this text can't be stored as it stands in a single
    // section; the second literal puts extra brackets right before such an end.
    QTest::newRow("CDATA end inside") << "SELECT ']]>' AS x, ']]]]>' AS y";
}

// Written, read, and written again: the same bytes, and the same model.
void TestRequete::roundTrip()
{
    QFETCH(QString, sql);
    const TqorvRequete original = sample(sql);
    const QString path = m_dir.filePath(QStringLiteral("round.sql"));
    // Each data row writes the same round.sql, so saving has to replace what the row before left
    // there.
    original.SaveToFile(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    // The file is opened without the Text flag, so the UTF-8 byte order mark and the CRLF line
    // ends reach the comparison unchanged.
    QVERIFY(first.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"));
    QVERIFY(first.contains("\t\tdesc=\"Par &lt;mois&gt;\"\r\n"));
    QVERIFY(first.contains("\t<param name=\"debut\" type=\"dat\" label=\"Du\" />\r\n"));
    QVERIFY(
        first.contains("\t<param name=\"taux\" type=\"dbl\" label=\"Taux\" default=\"12.5\" />"));
    QVERIFY(first.contains("total=\"0\" count=\"0\" groupe=\"0\" iskey=\"1\" "
                           "allowModification=\"0\" isInvisible=\"1\" />"));
    QVERIFY(first.endsWith("</queries>\r\n"));

    TqorvRequete read;
    read.LoadFromFile(path);
    QCOMPARE(read.FFileName, path);
    QCOMPARE(read.FName, original.FName);
    QCOMPARE(read.FDescription, original.FDescription);
    QCOMPARE(read.FDescription_EN, original.FDescription_EN);
    QCOMPARE(read.FCategory_EN, original.FCategory_EN);
    // editorText() has to undo whatever saving did to the layout of the text, line breaks and
    // CDATA ends included.
    QCOMPARE(TqorvRequete::editorText(read.FQuery), sql);
    QCOMPARE(read.FParams.size(), 4);
    QVERIFY(read.FParams[0].defaultValue.isEmpty());
    QCOMPARE(read.FParams[1].defaultValue.toInt(), 12);
    QCOMPARE(read.FParams[2].defaultValue.toDouble(), 12.5);
    QCOMPARE(read.FParams[3].defaultValue.toString(), QStringLiteral("a&b"));
    QCOMPARE(read.FColumns.size(), 2);
    QVERIFY(read.FColumns[0].iskey && read.FColumns[0].isInvisible && !read.FColumns[0].total);
    QVERIFY(read.FColumns[1].total && read.FColumns[1].group && !read.FColumns[1].count);
    QCOMPARE(read.FColumns[1].format, QStringLiteral("#,##0.00"));

    // toFileContents() writes the model as it stands, so the query goes back to its editor form
    // first. The result must then equal the saved bytes, mark and line ends included.
    read.FQuery = TqorvRequete::editorText(read.FQuery);
    QCOMPARE(read.toFileContents(), first);
}

void TestRequete::reading_data()
{
    QTest::addColumn<QByteArray>("param");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typ");
    QTest::addColumn<QString>("libelle");
    QTest::addColumn<QString>("defaultValue"); // "<empty>" when none was read
    QTest::newRow("lower-cased, label kept")
        << QByteArray("<param name=\"DateDebut\" type=\"DAT\" label=\"Du Début\" />") << "datedebut"
        << "dat"
        << "Du Début"
        << "<empty>";
    // The fallback label is the name after lower-casing: nb, not Nb.
    QTest::newRow("no label: the name") << QByteArray("<param name=\"Nb\" type=\"int\" />") << "nb"
                                        << "int"
                                        << "nb"
                                        << "<empty>";
    // The comma is accepted as decimal sign; the value is compared as invariant text, hence 12.5.
    QTest::newRow("comma decimal")
        << QByteArray("<param name=\"t\" type=\"dbl\" default=\"12,5\"/>") << "t"
        << "dbl"
        << "t"
        << "12.5";
    // An unreadable number gives a default of 0, which differs from having no default.
    QTest::newRow("int not a number")
        << QByteArray("<param name=\"n\" type=\"int\" default=\"x\"/>") << "n"
        << "int"
        << "n"
        << "0";
    QTest::newRow("default of a date ignored")
        << QByteArray("<param name=\"d\" type=\"dat\" default=\"2024-01-01\"/>") << "d"
        << "dat"
        << "d"
        << "<empty>";
    QTest::newRow("default of a boolean ignored")
        << QByteArray("<param name=\"b\" type=\"boo\" default=\"1\"/>") << "b"
        << "boo"
        << "b"
        << "<empty>";
    // The type is lower-cased, Str to str, while the default text keeps its capitals.
    QTest::newRow("text default") << QByteArray("<param name=\"s\" type=\"Str\" default=\"A b\"/>")
                                  << "s"
                                  << "str"
                                  << "s"
                                  << "A b";
}

void TestRequete::reading()
{
    QFETCH(QByteArray, param);
    QFETCH(QString, name);
    QFETCH(QString, typ);
    QFETCH(QString, libelle);
    QFETCH(QString, defaultValue);
    // The two fields are the same for each data row. Their flags show how numbers are read: total
    // 2 is on, count abc and iskey -1 are off.
    const QString path = write("<root><query name=\"q\"><![CDATA[SELECT 1]]></query>" + param +
                               "<field name=\"Montant\" type=\"DBL\" format=\"#,##0.00 EUR\" "
                               "label=\"Mont. Total\" total=\"2\" count=\"abc\" iskey=\"-1\"/>"
                               "<field type=\"int\" total=\"1\"/></root>");
    TqorvRequete q;
    q.LoadFromFile(path);
    QCOMPARE(q.FParams.size(), 1);
    QCOMPARE(q.FParams[0].name, name);
    QCOMPARE(q.FParams[0].typ, typ);
    QCOMPARE(q.FParams[0].libelle, libelle);
    // A Variant without a value is replaced by the marker text of reading_data(), so that it can
    // be told from 0 or an empty text.
    const Variant &value = q.FParams[0].defaultValue;
    QCOMPARE(value.isEmpty() ? QStringLiteral("<empty>")
                             : value.toString(FormatSettings::invariant()),
             defaultValue);
    // The field without a name still takes a place in the list, with its members left at their
    // defaults.
    QCOMPARE(q.FColumns.size(), 2);
    QCOMPARE(q.FColumns[0].name, QStringLiteral("montant"));
    QCOMPARE(q.FColumns[0].typ, QStringLiteral("dbl"));
    // The format is lower-cased as a whole, literal text included, so EUR becomes eur; the label
    // is left alone.
    QCOMPARE(q.FColumns[0].format, QStringLiteral("#,##0.00 eur"));
    QCOMPARE(q.FColumns[0].libelle, QStringLiteral("Mont. Total"));
    QVERIFY(q.FColumns[0].total);
    QVERIFY(!q.FColumns[0].count);
    QVERIFY(!q.FColumns[0].iskey);
    // Without a name nothing of the field is read.
    QVERIFY(q.FColumns[1].typ.isEmpty() && !q.FColumns[1].total);
}

void TestRequete::severalQueriesAndReload()
{
    // A later query element overwrites the attributes it carries and leaves the others as the
    // earlier one set them. Its text replaces the earlier text, and plain text and CDATA within
    // one element are joined: "SELECT " and "2" give "SELECT 2".
    const QString two = write("<queries><query name=\"A\" name_en=\"A en\"><![CDATA[SELECT 1]]>"
                              "</query><query name=\"B\" desc=\"d\">SELECT <![CDATA[2]]></query>"
                              "</queries>");
    TqorvRequete q;
    q.LoadFromFile(two);
    QCOMPARE(q.FName, QStringLiteral("B"));
    QCOMPARE(q.FDescription, QStringLiteral("d"));
    QCOMPARE(q.FName_EN, QStringLiteral("A en")); // the last query has none
    QCOMPARE(q.FQuery, QStringLiteral("SELECT 2"));
    const QString plain = write("<queries><query name=\"C\">x</query></queries>");
    // Loading into a used object starts from blank fields; otherwise the English name of the first
    // file would remain.
    q.LoadFromFile(plain);
    QCOMPARE(q.FName_EN, QString());
    QCOMPARE(q.FName, QStringLiteral("C"));
}

void TestRequete::errors_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected");
    // Empty contents stand for a file that is never created; errors() then asks for a path it
    // hasn't written.
    QTest::newRow("missing") << QByteArray() << "Impossible d'ouvrir le fichier";
    // The param tag on the third line is still open when the closing query tag starts, and the
    // message has to name that line.
    QTest::newRow("malformed on line 3")
        << QByteArray("<queries>\n<query name=\"a\">\n<param name=\"x\" </query>\n</queries>")
        << "ligne 3";
}

void TestRequete::errors()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    const QString path =
        contents.isEmpty() ? m_dir.filePath(QStringLiteral("none.sql")) : write(contents);
    TqorvRequete q;
    q.FName = QStringLiteral("before");
    try {
        q.LoadFromFile(path);
        // QFAIL returns from the test, so the check after the catch is reached when the error was
        // thrown.
        QFAIL("no error");
    } catch (const QueryFileError &error) {
        QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
        QVERIFY2(error.message().contains(QFileInfo(path).fileName()), qPrintable(error.message()));
    }
    // The model is cleared even when loading fails: the name set before the call must be gone.
    QVERIFY(q.FName.isEmpty());
}

// The shipped queries are in the layout the editor writes.
void TestRequete::shippedFilesRewriteIdentically()
{
    const QDir dir(qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/Requetes"));
    const QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files);
    // Guards the loop below, which would pass without checking anything if the variable were unset
    // or the folder empty.
    QVERIFY(files.size() >= 14);
    for (const QString &name : files) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        TqorvRequete q;
        q.LoadFromFile(dir.filePath(name));
        q.FQuery = TqorvRequete::editorText(q.FQuery);
        QVERIFY2(q.toFileContents() == file.readAll(), qPrintable(name));
        QVERIFY2(!q.FName.isEmpty() && !q.FName_EN.isEmpty(), qPrintable(name));
    }
}

void TestRequete::findByName()
{
    TLookupList list;
    list.add({QStringLiteral("Titres"), QStringLiteral("lu_idtitre"), QStringLiteral("SELECT 1")});
    list.add({QStringLiteral("Tags"), QStringLiteral("LU_IDTAGS"), QStringLiteral("SELECT 2")});
    list.add(
        {QStringLiteral("Titres bis"), QStringLiteral("lu_idtitre"), QStringLiteral("SELECT 3")});
    QVERIFY(list.findByName(QStringLiteral("LU_IDTITRE")));
    // Two entries share this code; the one added first is returned.
    QCOMPARE(list.findByName(QStringLiteral("lu_IdTitre"))->name, QStringLiteral("Titres"));
    // The case of the text asked for doesn't matter, but a code stored in capitals isn't found,
    // even when asked for in the same capitals.
    QVERIFY(!list.findByName(QStringLiteral("LU_IDTAGS")));
    QVERIFY(!list.findByName(QStringLiteral("lu_idsupport")));
}

// No widget is created here, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(TestRequete)
#include "tst_requete.moc"
