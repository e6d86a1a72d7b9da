// The contract sheet on the sample catalogue: the default tier made with the contract, rows
// dropped from other windows (each drop whole or not at all), the grid commands, the closing
// questions and the widget driven as a user does.
#include "tests/catalogue/cataloguetestdb.h"

#include "catalogue/cataloguemodule.h"
#include "catalogue/fichecontratcontroller.h"
#include "catalogue/sheetgriddelegate.h"
#include "catalogue/tffichecontrat.h"

#include "core/configrow.h"
#include "core/globaltables.h"
#include "core/tabbedrecordsheet.h"
#include "core/windowregistry.h"

#include "platform/db/connection.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/propertygrid.h"
#include "platform/notifier/recordingnotifier.h"
#include "platform/value/formatsettings.h"
#include "tests/catalogue/sheettexts.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each inner list of rows runs parallel to columns: the value at position i belongs to columns[i].
// Nothing here checks the lengths, so a test that adds a column must add a value to each row too.
grid::RowsPayload payload(const QStringList &columns, const QList<QList<Variant>> &rows,
                          bool single = false)
{
    grid::RowsPayload p;
    p.columns = columns;
    p.rows = rows;
    p.singleSelection = single;
    return p;
}

// Shorthand for a drag that carries nothing but keys: ids("idtitre", {5, 1}) gives the column
// idtitre and the rows [5] and [1]. The order is kept, and some tests rely on it, such as the one
// where a good key has to come before a failing one.
grid::RowsPayload ids(const QString &column, const QList<int> &values)
{
    QList<QList<Variant>> rows;
    for (int id : values)
        rows.append({Variant(id)});
    return payload({column}, rows);
}

// Expected word for word both from the controller and from the widget, so a change to the message
// in the sheet has to be made here too.
const QString SaveFirst = QStringLiteral("Vous devez d'abord enregistrer le contrat");

// Stands in for the main window: the registry hands it the windows to show, and it lists them so
// that a test can get at the sheet opened by key. The list holds plain pointers and is not pruned
// when a window closes, so it is to be read while the window is still open.
class SheetHost : public ChildWindowHost
{
public:
    QList<QWidget *> childWindows() const override { return m_windows; }
    void bringToFront(QWidget *) override {}
    void showChild(QWidget *window) override
    {
        // Listed before it is shown, then given a fixed size, so that the grids have a real area
        // for the drop positions and the pictures.
        m_windows.append(window);
        window->resize(1280, 800);
        window->show();
    }
    QList<QWidget *> m_windows;
};

// Rows dropped on a grid as the mouse does, Ctrl held or not.
void dropOnGrid(grid::DataGrid *grid, const grid::RowsPayload &rows, bool ctrl)
{
    // The events keep a bare pointer to the mime data, so it is owned here and has to outlive both
    // sendEvent calls, which deliver before they return.
    std::unique_ptr<QMimeData> mime(rows.toMimeData());
    QWidget *viewport = grid->treeView()->viewport();
    // Halfway across and 4 pixels above the bottom edge: a viewport of 600 by 300 gives (300,
    // 296). The position is in the viewport's own coordinates, as the events are sent to it and
    // not to the grid around it.
    const QPoint at(viewport->width() / 2, viewport->height() - 4);
    const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // The enter event goes first, as in a real drag, where a widget gets the drop after it has
    // accepted the enter. Both events carry the same modifiers, so Ctrl reads the same at either
    // stage.
    QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(viewport, &drop);
}

// Pictures are taken only when the environment variable names a folder. The result of save is not
// looked at, so a folder that does not exist gives no picture and no failed test.
void shoot(QWidget *window, const QString &name)
{
    if (!qEnvironmentVariable("MIRVO_SHOT_DIR").isEmpty())
        window->grab().save(qEnvironmentVariable("MIRVO_SHOT_DIR") + QLatin1Char('/') + name);
}

} // namespace

// Each test opens its own CatalogueTestDb, notifier and sheet, so the keys and row counts it
// expects start from the sample data and not from what an earlier test did. Most work on the
// controller alone, and two drive the real window. After an action they look at three things: what
// the call returned, what the notifier recorded and what the database holds.
class TestFicheContrat : public QObject
{
    Q_OBJECT

private:
    // Holds the settings written during the run and is deleted with the test object, so the user's
    // own settings stay untouched.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Qt Test calls this once before the tests. The path applies to QSettings objects made
        // afterwards, so it has to be set before any sheet is built.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("settings")));
    }

    // Follows one contract from the unsaved sheet to its later saves. The default tier has to
    // appear with the first save, stay the only default one, and resist deletion while an ordinary
    // tier can go.
    void createMakesOneDefaultTier()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        // No contract has the key -1: the sheet opens empty, and the insert that follows puts it
        // in creation.
        sheet.open(-1);
        sheet.qContrats().insert();
        sheet.qContrats().setValue(u"numero", Variant(QStringLiteral("C2025-NEW")));
        QVERIFY(sheet.isCreation());

        // While unsaved the other tabs and every drop are refused.
        QVERIFY(!sheet.tabChanging(FicheContratController::TabTitres));
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{SaveFirst});
        QVERIFY(sheet.tabChanging(FicheContratController::TabGeneral));
        for (const QString &column : {QStringLiteral("idsupport"), QStringLiteral("idbeneficiaire"),
                                      QStringLiteral("idcanalvente"), QStringLiteral("idtitre")}) {
            // The drop is tried even after acceptsDrop has said no, and with Ctrl held: drop has
            // to refuse by itself, as a caller may not have asked first.
            QVERIFY(!sheet.acceptsDrop(ids(column, {1})));
            QCOMPARE(sheet.drop(ids(column, {1}), true), 0);
        }

        QVERIFY(sheet.save());
        QVERIFY(!sheet.isCreation());
        // The key is known only after the save, so the query below can be built only from here on.
        const int id = sheet.idcontrat();
        QVERIFY(id > 0);
        const QString tiers = QStringLiteral("SELECT string_agg(name||':'||isdefault, ',') FROM "
                                             "paliers WHERE idcontrat=%1")
                                  .arg(id);
        // Joined to text, a boolean reads 'true' or 'false' in PostgreSQL. The aggregate puts all
        // the tiers in one string, so a second default tier would show as an extra entry.
        QCOMPARE(db.value(tiers), QStringLiteral("Default:true"));
        QCOMPARE(sheet.qPaliers().rowCount(), 1);

        // Later posts make no second default tier; the default one cannot go.
        sheet.qContrats().edit();
        sheet.qContrats().setValue(u"territoire", Variant(QStringLiteral("Monde")));
        QVERIFY(sheet.save());
        // newTier leaves a row being inserted, and the same save that posts the contract posts
        // this row too.
        sheet.newTier();
        sheet.qPaliers().setValue(u"name", Variant(QStringLiteral("Numérique")));
        QVERIFY(sheet.save());
        QCOMPARE(db.value(tiers), QStringLiteral("Default:true,Numérique:false"));
        // deleteTier works on the current row, so first() puts it on the default tier and last()
        // further down on the one just added.
        QVERIFY(sheet.qPaliers().first());
        QVERIFY(!sheet.deleteTier());
        QCOMPARE(db.value(tiers), QStringLiteral("Default:true,Numérique:false"));
        QVERIFY(sheet.qPaliers().last());
        QVERIFY(sheet.deleteTier());
        QCOMPARE(db.value(tiers), QStringLiteral("Default:true"));
        // Refusing to delete the default tier is not reported as an error: the call just returns
        // false.
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
        QVERIFY(sheet.tabChanging(FicheContratController::TabTitres));
        // After the saves, the refusal and the deletion, no transaction may be left open on the
        // shared connection.
        QVERIFY(!db.connection().inTransaction());
    }

    // The contract and its default tier are saved together or not at all. The constraint lets the
    // contract through and stops the tier, so the failure comes halfway through the save.
    void failedDefaultTierLeavesNoContract()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // PostgreSQL checks the rows already there when a constraint is added, so this works only
        // while the sample holds no tier named 'Default'.
        db.connection().exec(QStringLiteral(
            "ALTER TABLE paliers ADD CONSTRAINT no_default CHECK (name <> 'Default')"));
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(-1);
        sheet.qContrats().insert();
        sheet.qContrats().setValue(u"numero", Variant(QStringLiteral("C2025-KO")));
        QVERIFY(!sheet.save());
        // One failed save gives one error, not one for the contract and another for the tier.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // Counted in the database, because the sheet still shows the contract after the failure.
        QCOMPARE(db.value("SELECT count(*) FROM contrats WHERE numero='C2025-KO'"),
                 QStringLiteral("0"));
        // The user's values wait, still to be inserted.
        QVERIFY(sheet.isCreation());
        QCOMPARE(sheet.qContrats().value(u"numero").toString(), QStringLiteral("C2025-KO"));
        // The failed save has to roll back: a transaction left open would swallow whatever the
        // sheet does next.
        QVERIFY(!db.connection().inTransaction());
    }

    // The channels dropped belong to contract 1, so target 1 means a drop onto their own contract
    // and target 3 a drop onto another. Ctrl matters in the first case only, where a plain drop
    // could be a slip of the mouse; made is the number of copies expected.
    void channelDrops_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("made");
        QTest::addColumn<bool>("ctrlMessage");
        QTest::newRow("same contract, no Ctrl") << 1 << false << 0 << true;
        QTest::newRow("same contract, Ctrl") << 1 << true << 2 << false;
        QTest::newRow("other contract, no Ctrl") << 3 << false << 2 << false;
    }

    // Runs once for each row of channelDrops_data. The closing query takes channels with a key
    // above 100 for the copies, which holds as long as the sample's own keys stay below that and
    // new ones start above it.
    void channelDrops()
    {
        // QFETCH finds its column by name and type, so these four lines must match the addColumn
        // calls.
        QFETCH(int, target);
        QFETCH(bool, ctrl);
        QFETCH(int, made);
        QFETCH(bool, ctrlMessage);
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(target);
        QVERIFY(sheet.tabChanging(FicheContratController::TabCanaux));
        // Taken after the tab change, which opens the channels, and kept as a base because the two
        // target contracts need not have the same number of channels.
        const int before = sheet.fCAN().rowCount();
        // Channels 1 and 2 of contract 1, both with a tier.
        const grid::RowsPayload dropped =
            payload({QStringLiteral("idcanalvente"), QStringLiteral("idcontrat"),
                     QStringLiteral("idpalier"), QStringLiteral("libelle")},
                    {{Variant(1), Variant(1), Variant(1), Variant(QStringLiteral("Physique"))},
                     {Variant(2), Variant(1), Variant(2), Variant(QStringLiteral("Numérique"))}});
        // Accepted in all three cases, even the one that makes nothing: whether Ctrl is needed is
        // decided at the drop, so the user gets a message instead of a cursor that refuses.
        QVERIFY(sheet.acceptsDrop(dropped));
        QCOMPARE(sheet.drop(dropped, ctrl), made);
        QCOMPARE(sheet.fCAN().rowCount(), before + made);
        // The message comes with the plain drop on the same contract and in no other case.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).size(), ctrlMessage ? 1 : 0);
        if (ctrlMessage)
            QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).first(),
                     QStringLiteral("Vous devez appuyer sur Ctrl avant de relacher le bouton de "
                                    "la souris pour dupliquer des canaux de vente ainsi"));
        // Copies take this contract and no tier.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM canauxvente WHERE idcontrat=%1 "
                                         "AND idcanalvente > 100 AND idpalier IS NULL AND "
                                         "libelle IN ('Physique','Numérique')")
                              .arg(target)),
                 QString::number(made));
    }

    // The duplicate command copies a channel inside its contract, where the tier still has a
    // meaning, so the copy keeps it. Copies made by a drop lose theirs.
    void duplicateChannelKeepsItsTier()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.tabChanging(FicheContratController::TabCanaux);
        // The command has no argument and copies the current row, so the row has to be found
        // first.
        QVERIFY(sheet.fCAN().locate({QStringLiteral("idcanalvente")}, {Variant(2)}));
        sheet.duplicateChannel();
        // One entry for each channel of that name: '2,2' is the original and its copy, both on
        // tier 2. A lost tier would leave a single '2', as string_agg skips nulls.
        QCOMPARE(db.value("SELECT string_agg(idpalier::text, ',') FROM canauxvente WHERE "
                          "idcontrat=1 AND libelle='Numérique'"),
                 QStringLiteral("2,2"));
        QCOMPARE(sheet.fCAN().rowCount(), 4);

        // Deleting asks; No keeps it.
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(!sheet.deleteChannel());
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(sheet.deleteChannel());
        // Four channels after the duplication, three after the single confirmed deletion.
        QCOMPARE(sheet.fCAN().rowCount(), 3);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{QStringLiteral("Supprimer ce canal ?"),
                              QStringLiteral("Supprimer ce canal ?")}));

        // A new channel handles supports and titles.
        sheet.newChannel();
        QVERIFY(sheet.fCAN().value(u"gerersupports").toBool());
        QVERIFY(sheet.fCAN().value(u"gerertitres").toBool());
        // The new row was made only to read its starting values; cancelling drops it before the
        // sheet goes away.
        sheet.fCAN().cancel();
    }

    // Title drops come with a ratio or without one, depending on the window they start from, and
    // change the castings worked out from the titles. Contract 3 starts with one title, 10, at a
    // ratio of 100.
    void titleDropsKeepRatiosAndRebuildCastings()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(3);
        // Opening a tab opens its datasets. Both are opened before the drop, so the counts below
        // show whether the drop refreshed them.
        QVERIFY(sheet.tabChanging(FicheContratController::TabTitres));
        QVERIFY(sheet.tabChanging(FicheContratController::TabSupports));
        QCOMPARE(sheet.qCast().rowCount(), 0);

        // From contract 1's titles grid: the ratios come along.
        const grid::RowsPayload fromContract =
            payload({QStringLiteral("idtitre"), QStringLiteral("idcontrat"), QStringLiteral("ratio")},
                    {{Variant(1), Variant(1), Variant(50.0)}, {Variant(2), Variant(1), Variant(25.0)}});
        // No Ctrl is needed here, although the rows come from another contract's grid.
        QCOMPARE(sheet.drop(fromContract, false), 2);
        // From the titles list: no ratio; a title already there is reported and skipped.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idtitre"), {5, 1}), false), 1);
        // A title already there does not undo the drop: title 5 went in and title 1 was reported.
        // A refusal by the database, on the other hand, takes the whole drop back.
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error),
                 QStringList{QStringLiteral("Le titre Les quais est déjà présent sur ce contrat.")});
        // The COALESCE is needed because text joined to a null is null, and string_agg leaves
        // nulls out: title 5 would vanish from the list instead of showing that it has no ratio.
        const QString ratios = QStringLiteral(
            "SELECT string_agg(idtitre||'='||COALESCE(ratio::text,'null'), ',' ORDER BY idtitre) "
            "FROM titrecontrat WHERE idcontrat=3");
        QCOMPARE(db.value(ratios), QStringLiteral("1=50,2=25,5=null,10=100"));
        // The title it had, two from the first drop and one from the second.
        QCOMPARE(sheet.qTitreContrat().rowCount(), 4);
        // The castings were rebuilt with the new titles, and the grid shows them.
        QCOMPARE(db.value("SELECT string_agg(idsupport||':'||nbtitres, ',' ORDER BY idsupport) "
                          "FROM castings WHERE idcontrat=3"),
                 QStringLiteral("1:2,2:2,3:1"));
        QCOMPARE(sheet.qCast().rowCount(), 3);

        // Fills only the empty ratios: title 5 goes from null to 100, while 50 and 25 stay as they
        // were.
        sheet.attribuer100();
        QCOMPARE(db.value(ratios), QStringLiteral("1=50,2=25,5=100,10=100"));
    }

    // A support may have a computed casting and one made by hand side by side, but not two made by
    // hand. Each drop adds the hand one where it is missing.
    void supportDrops()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(1);
        sheet.tabChanging(FicheContratController::TabSupports);
        // Each casting reads as share/total:titles, with 'hand' where the number of titles is
        // null. Ordered by key, so a casting just made comes last. The %1 is filled for each
        // support asked about.
        const QString castings = QStringLiteral(
            "SELECT string_agg(proratan||'/'||proratad||':'||COALESCE(nbtitres::text,'hand'), ',' "
            "ORDER BY idcasting) FROM castings WHERE idcontrat=1 AND idsupport=%1");
        // Support 1 has only a computed casting: a hand one of 100/100 comes beside it.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idsupport"), {1}), false), 1);
        QCOMPARE(db.value(castings.arg(1)), QStringLiteral("4/4:4,100/100:hand"));
        // Now it has a hand casting: nothing more, and no message.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idsupport"), {1}), false), 0);
        QCOMPARE(db.value(castings.arg(1)), QStringLiteral("4/4:4,100/100:hand"));
        // A hand casting stored with 0 titles counts as one made by hand too.
        db.connection().exec(QStringLiteral("INSERT INTO castings (idcontrat, idsupport, proratan, "
                                            "proratad, nbtitres) VALUES (1, 5, 50, 100, 0)"));
        // The row was put in straight through the connection, so the drop has to notice a casting
        // the sheet did not make. Returning 0 shows that 0 titles is treated like null here.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idsupport"), {5}), false), 0);
        QCOMPARE(db.value(castings.arg(5)), QStringLiteral("50/100:0"));
        // Looks at calls of every kind: a support skipped because it has its hand casting gives
        // neither an error nor a message.
        QVERIFY(notifier.calls().isEmpty());
        QCOMPARE(sheet.qCast().rowCount(), 3);
    }

    // A drop runs as one transaction: when one row fails, the rows made before it are taken back,
    // and the count returned is 0 and not the number made up to that point.
    void aFailingDropLeavesNothing()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(3);
        // Beneficiary 999 does not exist: the link of beneficiary 2 made before it goes too.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idbeneficiaire"), {2, 999}), false), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Error).size(), 1);
        // The one link left is the contract's own from the sample, to beneficiary 3.
        QCOMPARE(db.value("SELECT count(*) FROM liencontratbenef WHERE idcontrat=3"),
                 QStringLiteral("1"));
        QVERIFY(!db.connection().inTransaction());
    }

    // Goes from links without a share to equal shares. Contract 3 starts with one beneficiary, two
    // more are dropped, and the three get a third each.
    void threeBeneficiariesShareEqually()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(3);
        // Beneficiary 3 is linked already: skipped without a word.
        QCOMPARE(sheet.drop(ids(QStringLiteral("idbeneficiaire"), {1, 3, 2}), false), 2);
        // The link that was there and the two made by the drop.
        QCOMPARE(sheet.qLienContratBenef().rowCount(), 3);
        // The argument is a row of the grid and not a beneficiary's key: row 1 is the second link.
        QVERIFY(sheet.shareIncomplete(1));
        sheet.equalShares();
        // Shares are stored as a numerator and a denominator, so three beneficiaries get exactly
        // 1/3 each, which a rounded percentage could not give.
        QCOMPARE(db.value("SELECT string_agg(idbeneficiaire||':'||proratan||'/'||proratad, ',' "
                          "ORDER BY idbeneficiaire) FROM liencontratbenef WHERE idcontrat=3"),
                 QStringLiteral("1:1/3,2:1/3,3:1/3"));
        for (int row = 0; row < 3; ++row)
            QVERIFY(!sheet.shareIncomplete(row));
        // A link made in the grid is read again after its post.
        sheet.newBeneficiaire();
        sheet.qLienContratBenef().setValue(u"idbeneficiaire", Variant(4));
        QVERIFY(sheet.save());
        QCOMPARE(sheet.qLienContratBenef().rowCount(), 4);
        // The key is given by the database when the row is inserted, so a positive value shows the
        // row was read back after the post.
        QVERIFY(sheet.qLienContratBenef().value(u"idliencontratbenef").toInt() > 0);
        // Nothing was said during the whole test, neither for the beneficiary skipped in the drop
        // nor for the shares or the save.
        QVERIFY(notifier.calls().isEmpty());
    }

    // Leaves four datasets with unsaved changes, each answered differently enough to show that an
    // answer acts on its own dataset and on no other.
    void closingAsksEveryPendingDatasetInOrder()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        QList<int> tabs;
        // The controller has no tabs of its own and asks for one through this callback. Recording
        // the requests shows which tab the user would be looking at when each question is put.
        sheet.sheet().showTab = [&tabs](int tab) { tabs.append(tab); };
        sheet.open(1);
        // The channels and the provisions are opened by their tabs, so these calls have to come
        // before the edits.
        sheet.tabChanging(FicheContratController::TabCanaux);
        sheet.tabChanging(FicheContratController::TabProvisions);
        sheet.qContrats().edit();
        sheet.qContrats().setValue(u"territoire", Variant(QStringLiteral("Europe")));
        // Moving to the channel comes before edit, which works on the current row.
        QVERIFY(sheet.fCAN().locate({QStringLiteral("idcanalvente")}, {Variant(3)}));
        sheet.fCAN().edit();
        sheet.fCAN().setValue(u"libelle", Variant(QStringLiteral("Synchro TV")));
        sheet.newProvision();
        sheet.qProvisions().setValue(u"montant", Variant(150.0));
        sheet.qPaliers().edit();
        sheet.qPaliers().setValue(u"qpp3", Variant(14.0));

        // Answers are used up in the order of the questions: Cancel for the contract, Yes for the
        // channels, No for the provisions, Yes for the tiers.
        notifier.queueConfirm(ConfirmResult::Cancel);
        notifier.queueConfirm(ConfirmResult::Yes);
        notifier.queueConfirm(ConfirmResult::No);
        notifier.queueConfirm(ConfirmResult::Yes);
        // One Cancel is enough to keep the sheet open, but it does not cut the round short: the
        // three other questions are still put and their answers carried out.
        QVERIFY(!sheet.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{
                     QStringLiteral("Voulez-vous enregistrer les modifications apportées à ce "
                                    "contrat ?"),
                     QStringLiteral("Voulez-vous enregistrer les modifications apportées aux "
                                    "canaux de vente ?"),
                     QStringLiteral("Voulez-vous enregistrer les modifications apportées aux "
                                    "provisions ?"),
                     QStringLiteral("Voulez-vous enregistrer ces paliers ?")}));
        // The tab is shown before its question. The general tab comes up twice because the tiers
        // are on it as well as the contract's own fields.
        QCOMPARE(tabs, (QList<int>{FicheContratController::TabGeneral,
                                   FicheContratController::TabCanaux,
                                   FicheContratController::TabProvisions,
                                   FicheContratController::TabGeneral}));
        // What each answer did: Yes stored the channel's new name, Cancel left the territory
        // unsaved, No dropped the new provision, and Yes stored the tier's 14.
        QCOMPARE(db.value("SELECT libelle FROM canauxvente WHERE idcanalvente=3"),
                 QStringLiteral("Synchro TV"));
        QCOMPARE(db.value("SELECT territoire FROM contrats WHERE idcontrat=1"),
                 QStringLiteral("Monde"));
        QCOMPARE(db.value("SELECT count(*) FROM provisions WHERE idcontrat=1"), QStringLiteral("0"));
        QCOMPARE(db.value("SELECT qpp3 FROM paliers WHERE idpalier=1"), QStringLiteral("14"));
        // The contract's edit still waits: a second close asks about it alone.
        notifier.queueConfirm(ConfirmResult::No);
        // No gives up the edit and lets the sheet close, where Cancel had kept it open. The total
        // of 5 is the four questions of the first round and this one.
        QVERIFY(sheet.confirmClose());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm).size(), 5);
    }

    // The commands that add a row leave it being inserted until save posts it; those that remove
    // one ask first and return whether the row went.
    void castingAndEquivalenceCommands()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        FicheContratController sheet(db.connection(), notifier);
        sheet.open(2);
        sheet.tabChanging(FicheContratController::TabSupports);
        // The new casting takes its contract from the sheet: only the support is set here, yet the
        // query finds the row under contract 2.
        sheet.rattacher();
        sheet.qCast().setValue(u"idsupport", Variant(5));
        QVERIFY(sheet.save());
        QCOMPARE(db.value("SELECT count(*) FROM castings WHERE idcontrat=2 AND idsupport=5"),
                 QStringLiteral("1"));
        // Found again by its support, since detacher works on the current row and the save may
        // have moved it.
        QVERIFY(sheet.qCast().locate({QStringLiteral("idsupport")}, {Variant(5)}));
        notifier.queueConfirm(ConfirmResult::Yes);
        QVERIFY(sheet.detacher());
        QCOMPARE(db.value("SELECT count(*) FROM castings WHERE idcontrat=2 AND idsupport=5"),
                 QStringLiteral("0"));

        sheet.tabChanging(FicheContratController::TabEquivalences);
        // The equivalences are read when their tab opens: one in the sample, two in the database
        // after the addition.
        QCOMPARE(sheet.fEQ().rowCount(), 1);
        sheet.ajouterEquivalence();
        sheet.fEQ().setValue(u"idtypesupport", Variant(1));
        sheet.fEQ().setValue(u"coeff", Variant(0.5));
        QVERIFY(sheet.save());
        QCOMPARE(db.value("SELECT count(*) FROM equivalences WHERE idcontrat=2"),
                 QStringLiteral("2"));
        // The refused deletion leaves the equivalence in place, and the list below shows that each
        // command asks its own question.
        notifier.queueConfirm(ConfirmResult::No);
        QVERIFY(!sheet.supprimerEquivalence());
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Confirm),
                 (QStringList{QStringLiteral("Détacher ce support ?"),
                              QStringLiteral("Supprimer cette équivalence ?")}));
    }

    // Goes through the path other windows use: a key name and a value lead through the registry to
    // the sheet, shown by the host. The window is then driven by its tabs, its cells, real drop
    // events and its button.
    void openedByKeyOnTheChannelsTab()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        // Changed before the sheet opens, so that channel 1 has a price base, a distributor and a
        // country for the lookups to name.
        db.connection().exec(QStringLiteral("UPDATE canauxvente SET idbaseprix=4, coeff=1.5, "
                                            "iddistributeur=1, idpays=250 WHERE idcanalvente=1"));
        RecordingNotifier notifier;
        // The registry, the current notifier and the sheet environment are global and point to
        // objects local to this test. They have to be set before the sheet is opened, and the end
        // of the test puts them back before those objects go.
        ConfigRow config(db.connection());
        GlobalTables tables(db.connection(), notifier, config);
        SheetHost host;
        WindowRegistry::instance().setHost(&host);
        Notifier *before = Notifier::setCurrent(&notifier);
        RecordSheetEnvironment = {&db.connection(), &notifier, &tables};
        // Needed before the next line: it ties the key name idcontrat to the contract sheet.
        registerCatalogueSheets();
        OpenRecordSheetByKey(QStringLiteral("idcontrat"), Variant(1));
        QCOMPARE(host.m_windows.size(), 1);
        auto *window = qobject_cast<TFFicheContrat *>(host.m_windows.first());
        QVERIFY(window);
        // Turns null when the window is deleted, which is how the end of the test sees that it has
        // really gone.
        QPointer<TFFicheContrat> guard(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Contrat C2021-001"));
        // The channels are not read until their tab is shown, which keeps opening a contract
        // quick.
        QVERIFY(!window->controller().fCAN().isOpen());

        // As the statements window does it: through the sheet's interface, by index.
        auto *tabbed = dynamic_cast<TabbedRecordSheet *>(static_cast<QWidget *>(window));
        QVERIFY(tabbed);
        tabbed->showSheetTab(1);
        QCOMPARE(window->lgOnglets()->currentIndex(), 1);
        // Showing the tab opened the channels together with the lookups their cells need.
        QVERIFY(window->controller().fCAN().isOpen());
        QVERIFY(window->controller().qPays().isOpen());
        QVERIFY(window->controller().qBasePrix().isOpen());
        QCOMPARE(window->vCanaux()->view().viewCount(), 3);

        // The cells: the tier's name or "Par défaut", the coefficient as an amount on a price
        // base of amounts, the lookups' names.
        SheetGridDelegate *cells = window->canauxCells();
        db::Dataset &can = window->controller().fCAN();
        // Gives the grid row of a channel from its key, so the checks do not depend on how the
        // channels are sorted. A channel that is not there gives -1.
        auto rowOf = [&can](int idcanalvente) {
            for (int row = 0; row < can.rowCount(); ++row) {
                if (can.value(row, can.fieldIndex(u"idcanalvente")).toInt() == idcanalvente)
                    return row;
            }
            return -1;
        };
        QCOMPARE(cells->cellText(rowOf(3), QStringLiteral("idpalier")), QStringLiteral("Par défaut"));
        QCOMPARE(cells->cellText(rowOf(2), QStringLiteral("idpalier")), QStringLiteral("Numérique"));
        // The decimal mark follows the current format settings, so the expected texts are built
        // with it. With a comma, the coefficient of 1.5 reads '1,50 €' on channel 1, and channel 3
        // shows '0,50 %'.
        const QChar point = FormatSettings::current().decimalSeparator;
        QCOMPARE(cells->cellText(rowOf(1), QStringLiteral("coeff")),
                 QStringLiteral("1") + point + QStringLiteral("50 €"));
        QCOMPARE(cells->cellText(rowOf(3), QStringLiteral("coeff")),
                 QStringLiteral("0") + point + QStringLiteral("50 %"));
        QCOMPARE(cells->cellText(rowOf(1), QStringLiteral("iddistributeur")),
                 QStringLiteral("Disquaires Réunis"));
        QCOMPARE(cells->cellText(rowOf(1), QStringLiteral("idbaseprix")),
                 QStringLiteral("Prix fixe par unité"));
        QCOMPARE(cells->cellText(rowOf(2), QStringLiteral("tauxppdmini")), QStringLiteral("-∞"));
        QCOMPARE(cells->cellText(rowOf(2), QStringLiteral("tauxppdmaxi")), QStringLiteral("+∞"));
        QCOMPARE(cells->cellText(rowOf(2), QStringLiteral("signedesquantites")),
                 QStringLiteral("Toutes"));
        shoot(window, QStringLiteral("fichecontrat-canaux.png"));

        // Channels dropped on their own grid: without Ctrl the message, with Ctrl the copies.
        const grid::RowsPayload own =
            payload({QStringLiteral("idcanalvente"), QStringLiteral("idcontrat")},
                    {{Variant(3), Variant(1)}});
        QVERIFY(window->controller().acceptsDrop(own));
        dropOnGrid(window->vCanaux(), own, false);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message).size(), 1);
        QCOMPARE(can.rowCount(), 3);
        dropOnGrid(window->vCanaux(), own, true);
        QCOMPARE(can.rowCount(), 4);
        // The grid has to be usable again once the drop is over.
        QVERIFY(window->vCanaux()->isEnabled());

        // A title dropped on the titles grid lands in the titles tab.
        window->lgOnglets()->setCurrentIndex(FicheContratController::TabTitres);
        QVERIFY(window->controller().qTitreContrat().isOpen());
        dropOnGrid(window->vTitres(), ids(QStringLiteral("idtitre"), {8}), false);
        QCOMPARE(window->controller().qTitreContrat().rowCount(), 5);
        shoot(window, QStringLiteral("fichecontrat-titres.png"));
        window->lgOnglets()->setCurrentIndex(FicheContratController::TabSupports);
        shoot(window, QStringLiteral("fichecontrat-supports.png"));
        window->lgOnglets()->setCurrentIndex(FicheContratController::TabCampagnes);
        shoot(window, QStringLiteral("fichecontrat-campagnes.png"));
        window->lgOnglets()->setCurrentIndex(FicheContratController::TabComplements);
        shoot(window, QStringLiteral("fichecontrat-complements.png"));

        // Back to the first tab for its picture before the window is closed.
        window->lgOnglets()->setCurrentIndex(0);
        shoot(window, QStringLiteral("fichecontrat.png"));
        QTest::mouseClick(window->valButton(), Qt::LeftButton);
        // The deletion happens when events are processed and not inside the click, so the check is
        // repeated for a while instead of made once.
        QTRY_VERIFY(guard.isNull());
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
        WindowRegistry::instance().setHost(nullptr);
        RecordSheetEnvironment = {};
        Notifier::setCurrent(before);
    }

    // The same creation as in the first test, this time through typing and clicks: the controls
    // have to follow the state of the contract, locked while it is unsaved and freed by the first
    // save.
    void newContractThroughTheWidget()
    {
        CatalogueTestDb db;
        REQUIRE_CATALOGUE_DATABASE(db);
        RecordingNotifier notifier;
        // The third member, the shared tables, is left null: the sheet has to open and save
        // without them.
        SheetEnvironment environment{&db.connection(), &notifier, nullptr};
        // Made with new and not deleted here, because the window deletes itself when it closes;
        // the QPointer below watches for that.
        auto *window = new TFFicheContrat(environment, -1);
        QPointer<TFFicheContrat> guard(window);
        window->resize(1280, 800);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->saveButton()->text(), QStringLiteral("Créer"));
        QVERIFY(!window->lgOnglets()->isTabEnabled(FicheContratController::TabTitres));
        QVERIFY(!window->vBeneficiaires()->isEnabled());
        // Asked for by index while unsaved: refused with the message, the first tab stays.
        window->showSheetTab(FicheContratController::TabTitres);
        QCOMPARE(window->lgOnglets()->currentIndex(), 0);
        QCOMPARE(notifier.texts(RecordingNotifier::Kind::Message), QStringList{SaveFirst});
        // The temporary mime data lives until the end of this statement, long enough for a call
        // that only looks at it.
        QVERIFY(!window->acceptsDrop(
            std::unique_ptr<QMimeData>(ids(QStringLiteral("idsupport"), {1}).toMimeData()).get(),
            nullptr));

        // The text is typed and saved by a click, without Enter or Tab in between, so the save has
        // to take in a field still being edited.
        QTest::keyClicks(window->numeroEdit(), QStringLiteral("C2025-010"));
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QCOMPARE(window->saveButton()->text(), QStringLiteral("Enregistrer sans fermer"));
        QVERIFY(window->lgOnglets()->isTabEnabled(FicheContratController::TabTitres));
        QVERIFY(window->vPaliers()->isEnabled());
        // Joined through the number typed above, so it shows both that the contract was stored and
        // that its default tier came with it.
        QCOMPARE(db.value("SELECT p.name FROM paliers p JOIN contrats c USING(idcontrat) "
                          "WHERE c.numero='C2025-010' AND p.isdefault"),
                 QStringLiteral("Default"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Contrat C2025-010"));

        // The limits follow the tier's "Apprécier sur des montants".
        QVERIFY(window->qteLimits()->isVisible());
        QVERIFY(!window->amountLimits()->isVisible());
        db::Dataset &paliers = window->controller().qPaliers();
        // The change is not posted: the two sets of limits have to swap as soon as the value is
        // set, and swap back when the edit is cancelled.
        paliers.edit();
        paliers.setValue(u"assessonamounts", Variant(true));
        QVERIFY(!window->qteLimits()->isVisible());
        QVERIFY(window->amountLimits()->isVisible());
        paliers.cancel();
        QVERIFY(window->qteLimits()->isVisible());

        QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(guard.isNull());
        QVERIFY(notifier.texts(RecordingNotifier::Kind::Error).isEmpty());
    }

    // The helper returns the sheet texts that have no English version and counts those it looked
    // at. Without the check on the count, the test would also pass if it had found no text at all.
    void englishTextsComplete()
    {
        int linked = 0;
        QCOMPARE(missingSheetTexts(&linked), QStringList());
        QVERIFY(linked > 0);
    }
};

// Makes a main with a QApplication, which the windows need. The class is declared in a .cpp file,
// so the moc output has to be included after it.
QTEST_MAIN(TestFicheContrat)
#include "tst_fichecontrat.moc"
