// The property grid: what each editor shows and reads (table of cases), and the grid used
// as a user does: own values (a check box left alone stays NULL), choices, the multi-column
// lookup with its typed search, the input mask, two editors on one line, categories, and a
// grid bound to a dataset row.
#include "platform/db/dataset.h"
#include "platform/grid/propertygrid.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/platform/grid/gridfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace grid;

// Lets an EditorKind be stored in a QVariant, which the test data table needs for addColumn and
// QFETCH. The macro has to stand at global scope, before its first use.
Q_DECLARE_METATYPE(grid::EditorKind)

namespace {

// Sets the three fields common to the tests; choices, lookup, category and pairing keep their
// defaults until a test fills them in.
PropertyRow makeRow(const QString &name, EditorKind editor, const QString &format = QString())
{
    PropertyRow row;
    row.name = name;
    row.editor = editor;
    row.format = format;
    return row;
}

// Puts the type in front of the value, so a right number of the wrong type still fails:
// "Double:12.5" is not "Currency:12.5". Null has no type prefix. The invariant settings keep the
// expected strings apart from the French formats used in the editors.
QString shown(const Variant &v)
{
    return v.isNull() ? QStringLiteral("NULL")
                      : Variant::typeName(v.type()) + QLatin1Char(':') +
                            v.toString(FormatSettings::invariant());
}

} // namespace

// Checks the conversions first, with propertyValue turning typed text into a value and
// propertyText turning it back, and then drives a shown PropertyGrid with simulated keys and
// clicks. Values are read back through the grid or, when it is bound, through the dataset and the
// table. Refused input shows up in the recording notifier. The fixture is started by the first
// test that needs the database, so the others can run without a server.
class TestPropertyGrid : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;
    // Collects the messages the grid raises, so a refused value can be checked by its text.
    RecordingNotifier m_notifier;
    // The notifier to put back once the tests are over.
    Notifier *m_before = nullptr;

private slots:
    void initTestCase()
    {
        // No server is required here; the two tests that read the database ask for it themselves.
        m_before = Notifier::setCurrent(&m_notifier);
    }
    void cleanupTestCase() { Notifier::setCurrent(m_before); }
    void init() { m_notifier.clear(); }

    void readsWhatWasTyped_data()
    {
        QTest::addColumn<EditorKind>("editor");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value"); // "Type:value", "NULL" or "error"
        QTest::addColumn<QString>("text");  // what the editor then shows
        // The trailing space is kept: text is not trimmed, although blanks alone count as NULL in
        // the next case.
        QTest::newRow("text") << EditorKind::Text << "" << "Nuit " << "UnicodeString:Nuit " << "Nuit ";
        QTest::newRow("empty is NULL") << EditorKind::Text << "" << "  " << "NULL" << "";
        // The grouping space is accepted on input but not shown again without a format.
        QTest::newRow("integer with grouping") << EditorKind::Integer << "" << "1 234" << "Integer:1234" << "1234";
        QTest::newRow("integer refused") << EditorKind::Integer << "" << "douze" << "error" << "";
        // The format is written with a point, while typing and display use a comma: "1,5" reads as
        // 1.5 and shows as "1,50".
        QTest::newRow("float") << EditorKind::Float << "0.00" << "1,5" << "Double:1.5" << "1,50";
        QTest::newRow("money") << EditorKind::Money << "" << "1 234,56 €" << "Currency:1234.56" << "1 234,56 €";
        // All four decimals survive; nothing is rounded to cents.
        QTest::newRow("money exact") << EditorKind::Money << "0.0000" << "0,1234" << "Currency:0.1234" << "0,1234";
        // The number is kept as typed, 12.5 and not 0.125; the sign is part of the display.
        QTest::newRow("percent") << EditorKind::Percent << "" << "12,5 %" << "Double:12.5" << "12,50 %";
        // Day first: 5/1/2024 is 5 January.
        QTest::newRow("date") << EditorKind::Date << "dd/mm/yyyy" << "5/1/2024" << "Date:2024-01-05" << "05/01/2024";
        // Has the right form, but February has no 31st.
        QTest::newRow("bad date") << EditorKind::Date << "" << "31/02/2024" << "error" << "";
        // A time is stored as a fraction of a day: 1.5 hours / 24 = 0.0625.
        QTest::newRow("time over a float") << EditorKind::Time << "" << "01:30" << "Double:0.0625" << "01:30:00";
        // Matches the choice's text without regard to case, stores its value "O", and shows the
        // text again.
        QTest::newRow("choice by text") << EditorKind::Choice << "" << "oui" << "UnicodeString:O" << "Oui";
        QTest::newRow("choice unknown") << EditorKind::Choice << "" << "peut-être" << "error" << "";
    }

    void readsWhatWasTyped()
    {
        QFETCH(EditorKind, editor);
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(QString, value);
        QFETCH(QString, text);
        PropertyRow row = makeRow(QStringLiteral("p"), editor, format);
        // Text and stored value differ, so the choice cases can tell which of the two is read and
        // which is shown.
        row.choices = {PropertyChoice{QStringLiteral("Oui"), Variant(QStringLiteral("O"))},
                       PropertyChoice{QStringLiteral("Non"), Variant(QStringLiteral("N"))}};
        Variant read;
        QString error;
        const bool ok = propertyValue(row, typed, read, &error);
        // A refused text must come with a message. The "text" column has no meaning for these
        // cases, so the test ends here.
        if (value == QLatin1String("error")) {
            QVERIFY(!ok);
            QVERIFY(!error.isEmpty());
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(shown(read), value);
        // Formats the value that was read, not the typed text, so this shows the normalised form.
        QCOMPARE(propertyText(row, read), text);
    }

    void ownValuesThroughTheEditors()
    {
        PropertyGrid grid;
        grid.addRow(makeRow(QStringLiteral("nom"), EditorKind::Text));
        grid.addRow(makeRow(QStringLiteral("actif"), EditorKind::CheckBox));
        PropertyRow kind = makeRow(QStringLiteral("type"), EditorKind::Choice);
        kind.choices = {PropertyChoice{QStringLiteral("Physique"), Variant(1)},
                        PropertyChoice{QStringLiteral("Numérique"), Variant(2)}};
        grid.addRow(kind);
        // In a Qt input mask > turns letters to capitals, A takes a letter, 9 takes a digit, and
        // the part after the semicolon is the blank character.
        grid.addRow(makeRow(QStringLiteral("isrc"), EditorKind::Mask, QStringLiteral(">AA-AAA-99-99999;_")));
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Created after the rows are added, so it counts the edits alone.
        QSignalSpy changed(&grid, &PropertyGrid::valueChanged);

        // Untouched check box: NULL, even though it shows unchecked.
        QVERIFY(grid.value(QStringLiteral("actif")).isNull());
        auto *check = qobject_cast<QCheckBox *>(grid.editor(QStringLiteral("actif")));
        QVERIFY(check);
        // A click near the left edge hits the indicator. The editor may be wider than its content,
        // and a click in the middle could miss it.
        const QPoint box(6, check->height() / 2);
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        QCOMPARE(shown(grid.value(QStringLiteral("actif"))), QStringLiteral("Boolean:True"));
        // The second click gives False, not NULL: once touched, the box holds a real value.
        QTest::mouseClick(check, Qt::LeftButton, {}, box);
        QCOMPARE(shown(grid.value(QStringLiteral("actif"))), QStringLiteral("Boolean:False"));

        auto *edit = qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("nom")));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("Zenith"));
        // Return commits the typed text.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(grid.value(QStringLiteral("nom")).toString(), QStringLiteral("Zenith"));

        auto *combo = qobject_cast<QComboBox *>(grid.editor(QStringLiteral("type")));
        // A null value selects no choice, hence index -1.
        QCOMPARE(combo->currentIndex(), -1);
        combo->setFocus();
        // Typing a letter jumps to the choice starting with it, "Numérique", and sets its value 2
        // without Return.
        QTest::keyClicks(combo, QStringLiteral("N"));
        QCOMPARE(grid.value(QStringLiteral("type")).toInt(), 2);

        auto *mask = qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("isrc")));
        mask->setFocus();
        // Moves to the first position of the mask, so that the typing fills it from the start.
        QTest::keyClick(mask, Qt::Key_Home);
        // Twelve characters without the dashes; the mask adds those and the capitals.
        QTest::keyClicks(mask, QStringLiteral("frabc2400001"));
        QTest::keyClick(mask, Qt::Key_Return);
        QCOMPARE(grid.value(QStringLiteral("isrc")).toString(), QStringLiteral("FR-ABC-24-00001"));
        // Two clicks on the check box, then one change each for the text, the choice and the mask.
        QCOMPARE(changed.count(), 5);
        QVERIFY(m_notifier.calls().isEmpty());

        // A value that does not read: the message, and the value stays.
        grid.addRow(makeRow(QStringLiteral("qte"), EditorKind::Integer));
        // The row is added while the grid is already on screen, and its editor must be usable at
        // once.
        grid.setValue(QStringLiteral("qte"), Variant(3));
        auto *qte = qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("qte")));
        qte->setFocus();
        // Selects the shown 3 so that the typing replaces it.
        qte->selectAll();
        QTest::keyClicks(qte, QStringLiteral("trois"));
        QTest::keyClick(qte, Qt::Key_Return);
        QCOMPARE(grid.value(QStringLiteral("qte")).toInt(), 3);
        QCOMPARE(m_notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("'trois' is not a valid integer value")});
    }

    void lookupSearchesAsTyped()
    {
        REQUIRE_SERVER();
        // Either database test may run first, so whichever does starts the fixture.
        if (!m_fixture.connection)
            m_fixture.start();
        ResultRowSource source(m_fixture.connection->exec(QStringLiteral(
            "SELECT idvente, titre, distributeur FROM lignes ORDER BY titre")));
        PropertyGrid grid;
        PropertyRow lookup = makeRow(QStringLiteral("idvente"), EditorKind::Lookup);
        // The row keeps a pointer to the source, which is therefore declared before the grid.
        lookup.lookupSource = &source;
        lookup.lookupKey = QStringLiteral("idvente");
        // These two fields become the columns of the list; the key is stored as the value but not
        // displayed.
        lookup.lookupFields = {QStringLiteral("titre"), QStringLiteral("distributeur")};
        grid.addRow(lookup);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        auto *combo = qobject_cast<QComboBox *>(grid.editor(QStringLiteral("idvente")));
        QCOMPARE(combo->model()->columnCount(), 2);
        QCOMPARE(combo->count(), 6);
        QVERIFY(grid.value(QStringLiteral("idvente")).isNull());
        combo->setFocus();
        // "NUIT N" finds "nuit noire" whatever the case. The N is needed because "Nuit blanche"
        // begins the same way.
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("NUIT N"));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(combo->currentText(), QStringLiteral("nuit noire"));
        QCOMPARE(grid.value(QStringLiteral("idvente")).toInt(), 2);
        // Setting a key from code must look up its row and update the text shown.
        grid.setValue(QStringLiteral("idvente"), Variant(5));
        QCOMPARE(combo->currentText(), QStringLiteral("Zénith"));
        // Text that names no row goes back to the value.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("xyz"));
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        QCOMPARE(grid.value(QStringLiteral("idvente")).toInt(), 5);
        QCOMPARE(combo->currentText(), QStringLiteral("Zénith"));
    }

    void categoriesAndPairs()
    {
        PropertyGrid grid;
        PropertyRow a = makeRow(QStringLiteral("debut"), EditorKind::Date);
        a.category = QStringLiteral("Période");
        // Puts the editor of "fin" on the same line. The partner is named here before its own row
        // has been added.
        a.pairedWith = QStringLiteral("fin");
        PropertyRow b = makeRow(QStringLiteral("fin"), EditorKind::Date);
        b.category = QStringLiteral("Période");
        PropertyRow c = makeRow(QStringLiteral("taux"), EditorKind::Percent);
        c.category = QStringLiteral("Calcul");
        grid.addRow(a);
        grid.addRow(b);
        grid.addRow(c);
        grid.resize(600, 300);
        grid.show();
        // Editor positions are meaningful once the grid has been laid out, so the geometry is read
        // after it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        // Same top and further right means one line; "taux", in the other category, has to start
        // below it.
        QCOMPARE(grid.editor(QStringLiteral("debut"))->geometry().top(),
                 grid.editor(QStringLiteral("fin"))->geometry().top());
        QVERIFY(grid.editor(QStringLiteral("fin"))->geometry().left() >
                grid.editor(QStringLiteral("debut"))->geometry().right());
        QVERIFY(grid.editor(QStringLiteral("taux"))->geometry().top() >
                grid.editor(QStringLiteral("debut"))->geometry().bottom());
        QStringList headers;
        for (QLabel *label : grid.findChildren<QLabel *>()) {
            // Category titles are recognised by their bold font, which the rows' own labels do not
            // have.
            if (label->font().bold())
                headers.append(label->text());
        }
        // findChildren does not promise screen order, so the titles are sorted before the
        // comparison.
        headers.sort();
        QCOMPARE(headers, (QStringList{"Calcul", "Période"}));
    }

    void boundToADatasetRow()
    {
        REQUIRE_SERVER();
        if (!m_fixture.connection)
            m_fixture.start();
        db::Dataset dataset(*m_fixture.connection);
        dataset.setSql(QStringLiteral("SELECT idvente, titre, stream, montant FROM lignes ORDER BY idvente"));
        dataset.setUpdateTable(QStringLiteral("lignes"), {QStringLiteral("idvente")});
        dataset.open();
        PropertyGrid grid;
        grid.addRow(makeRow(QStringLiteral("titre"), EditorKind::Text));
        grid.addRow(makeRow(QStringLiteral("stream"), EditorKind::CheckBox));
        PropertyRow amount = makeRow(QStringLiteral("Montant"), EditorKind::Money);
        // The row's name identifies it in the grid and fieldName picks the dataset field. The two
        // rows above leave it out and are bound through their name.
        amount.fieldName = QStringLiteral("montant");
        grid.addRow(amount);
        grid.bind(&dataset);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.value(QStringLiteral("titre")).toString(), QStringLiteral("Nuit blanche"));
        QVERIFY(qobject_cast<QCheckBox *>(grid.editor(QStringLiteral("stream")))->isChecked());
        QCOMPARE(qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("Montant")))->text(),
                 QStringLiteral("12,50 €"));
        // Moving the dataset is enough: values and editors follow without a call to the grid.
        dataset.next();
        QCOMPARE(grid.value(QStringLiteral("titre")).toString(), QStringLiteral("nuit noire"));
        QVERIFY(!qobject_cast<QCheckBox *>(grid.editor(QStringLiteral("stream")))->isChecked());

        auto *edit = qobject_cast<QLineEdit *>(grid.editor(QStringLiteral("Montant")));
        edit->setFocus();
        // On focus the editor drops the money format and shows the stored amount in full, so the
        // four decimals are not lost to a display with two.
        QCOMPARE(edit->text(), QStringLiteral("0,3333"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("7,25"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return hands the value to the dataset and leaves it in the edit state; posting is a
        // separate step.
        QCOMPARE(dataset.state(), db::Dataset::State::Edit);
        dataset.post();
        // The amount comes back as text with the column's four decimals, hence "7.2500".
        QCOMPARE(m_fixture.connection->exec(QStringLiteral("SELECT montant FROM lignes WHERE idvente = 2"))
                     .text(0, 0),
                 QStringLiteral("7.2500"));
    }
};

QTEST_MAIN(TestPropertyGrid)
#include "tst_propertygrid.moc"
