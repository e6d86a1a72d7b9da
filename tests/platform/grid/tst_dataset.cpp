// A grid over a dataset: cells edited in the grid reach the dataset and are posted when the
// focus leaves the row, a refused value is reported and changes nothing, the navigator's
// insert, post, cancel and delete (after its question) go through the dataset.
#include "platform/db/dataset.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/gridmodel.h"
#include "platform/notifier/recordingnotifier.h"
#include "tests/platform/grid/gridfixture.h"

#include <QSignalSpy>
#include <QtTest>

using namespace grid;

// Runs a DataGrid over a db::Dataset joined by a DatasetRowSource, then checks the outcome twice:
// in the dataset's state and in the table itself through SQL. Edits go in through the grid's model
// and commands through clickNavigator, so no mouse or keyboard events are needed. Both tests share
// one fixture connection, so each undoes what it wrote. The dataset is declared first, then the
// source, then the grid; destruction runs the other way round, and nothing is left pointing at a
// destroyed object.
class TestDatasetGrid : public QObject
{
    Q_OBJECT

    GridFixture m_fixture;
    // Receives the questions and messages raised during the tests, and supplies the queued
    // answers.
    RecordingNotifier m_notifier;
    // The notifier that was current before the tests, put back at the end so that no pointer to
    // m_notifier stays installed.
    Notifier *m_before = nullptr;

    // Reads the first column of the first row as an integer, so the query must give one number
    // there.
    int count(const QString &sql) { return m_fixture.connection->exec(sql).toInt(0, 0); }

private slots:
    void initTestCase()
    {
        REQUIRE_SERVER();
        m_fixture.start();
        m_before = Notifier::setCurrent(&m_notifier);
    }
    void cleanupTestCase() { Notifier::setCurrent(m_before); }
    // Runs before each test function, so the count of confirmations below covers one test.
    void init() { m_notifier.clear(); }

    void editsPostWhenTheFocusLeavesTheRow()
    {
        db::Dataset dataset(*m_fixture.connection);
        dataset.setSql(QStringLiteral("SELECT idvente, titre, qte, montant FROM lignes ORDER BY idvente"));
        dataset.setUpdateTable(QStringLiteral("lignes"), {QStringLiteral("idvente")});
        dataset.setReadOnlyFields({QStringLiteral("idvente")});
        dataset.open();
        DatasetRowSource source(&dataset);
        DataGrid grid;
        grid.setEditable(true);
        grid.view().setKeyField(QStringLiteral("idvente"));
        grid.setSource(&source);
        GridView &view = grid.view();
        const int titre = view.columnIndex(u"titre");
        const int qte = view.columnIndex(u"qte");
        // The field was marked read-only on the dataset, not on the grid; the view must pick that
        // up by itself.
        QVERIFY(!view.canEdit(view.columnIndex(u"idvente")));
        // Clears the column's own flag, so that the refusal further down tests the typed text and
        // not a read-only column.
        view.columnRef(qte).readOnly = false;

        GridModel *model = grid.model();
        // Rows and columns are addressed separately: indexOfRow gives the row, and modelColumn
        // turns a view column into the model's column number.
        const QModelIndex cell = model->indexOfRow(0).siblingAtColumn(model->modelColumn(titre));
        QVERIFY(model->flags(cell) & Qt::ItemIsEditable);
        QVERIFY(model->setData(cell, QStringLiteral("Nuit blanche (remix)")));
        // A cell edit opens the dataset's edit state but does not post yet.
        QCOMPARE(dataset.state(), db::Dataset::State::Edit);
        // A value the column's kind cannot read: refused, reported, nothing changed.
        QSignalSpy errors(&grid, &DataGrid::errorOccurred);
        const QModelIndex qteCell = model->indexOfRow(0).siblingAtColumn(model->modelColumn(qte));
        QVERIFY(!model->setData(qteCell, QStringLiteral("douze")));
        QCOMPARE(errors.count(), 1);
        QCOMPARE(dataset.value(0, dataset.fieldIndex(u"qte")).toInt(), 10);
        // Moving to another row posts.
        grid.setFocusedRow(2);
        grid.clickNavigator(GridNavigator::Next);
        QCOMPARE(dataset.state(), db::Dataset::State::Browse);
        // Asks the table through the connection, not the dataset, to prove that the title was
        // written and not merely buffered.
        QCOMPARE(m_fixture.connection->exec(QStringLiteral("SELECT titre FROM lignes WHERE idvente = 1")).text(0, 0),
                 QStringLiteral("Nuit blanche (remix)"));
        // The connection is shared with the other test, so the title is put back.
        m_fixture.connection->exec(QStringLiteral("UPDATE lignes SET titre = 'Nuit blanche' WHERE idvente = 1"));
    }

    void navigatorInsertCancelDelete()
    {
        db::Dataset dataset(*m_fixture.connection);
        dataset.setSql(QStringLiteral("SELECT idvente, titre FROM lignes ORDER BY idvente"));
        dataset.setUpdateTable(QStringLiteral("lignes"), {QStringLiteral("idvente")});
        dataset.open();
        DatasetRowSource source(&dataset);
        DataGrid grid;
        grid.setEditable(true);
        grid.setSource(&source);
        const int before = grid.view().viewCount();

        grid.clickNavigator(GridNavigator::Insert);
        QCOMPARE(dataset.state(), db::Dataset::State::Insert);
        QCOMPARE(grid.view().viewCount(), before + 1);
        // The new row goes to the end: with six rows it gets index 6, which equals the old count.
        QCOMPARE(grid.focusedRow(), before);
        QVERIFY(grid.navigator()->isButtonEnabled(GridNavigator::Cancel));
        grid.clickNavigator(GridNavigator::Cancel);
        QCOMPARE(dataset.state(), db::Dataset::State::Browse);
        QCOMPARE(grid.view().viewCount(), before);

        // Insert, fill, post.
        grid.clickNavigator(GridNavigator::Insert);
        GridModel *model = grid.model();
        const int row = grid.focusedRow();
        // Columns 0 and 1 are idvente and titre, in SELECT order. The key can be typed here
        // because this dataset declares no read-only fields, and the text "99" is converted on the
        // way in.
        QVERIFY(model->setData(model->indexOfRow(row).siblingAtColumn(model->modelColumn(0)), QStringLiteral("99")));
        QVERIFY(model->setData(model->indexOfRow(row).siblingAtColumn(model->modelColumn(1)), QStringLiteral("Nouveau")));
        grid.clickNavigator(GridNavigator::Post);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM lignes WHERE idvente = 99")), 1);

        // Delete asks first: No keeps the row, Yes deletes it.
        grid.setFocusedRow(grid.view().viewRowOf(row) >= 0 ? row : 0);
        // The answer has to be queued before the click, because the question is asked while the
        // click is handled.
        m_notifier.queueConfirm(ConfirmResult::Cancel);
        grid.clickNavigator(GridNavigator::Delete);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM lignes WHERE idvente = 99")), 1);
        m_notifier.queueConfirm(ConfirmResult::Yes);
        grid.clickNavigator(GridNavigator::Delete);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM lignes WHERE idvente = 99")), 0);
        // One question for each of the two Delete clicks, and no queued answer left over.
        QCOMPARE(m_notifier.texts(RecordingNotifier::Kind::Confirm).size(), 2);
        QCOMPARE(grid.view().viewCount(), before);
        QVERIFY(m_notifier.answersUsed());
    }
};

// The class is declared in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestDatasetGrid)
#include "tst_dataset.moc"
