/*
 * Puts a search form in front of the list of sales lines: the form is the first tab, and the list
 * inherited from TFCatalogueList moves to a second tab that stays hidden until listRefreshed() has
 * run. A search copies the controls into m_search and then refreshes; the filter set in the
 * constructor applies m_search to the query, so the copy must come first. A reset goes the other
 * way, from m_search back to the controls. The batch change takes the selected keys, asks for the
 * new values in a dialog and runs one update.
 */
#include "catalogue/tflisteventes.h"

#include "catalogue/masssaleupdate.h"
#include "catalogue/tfmasssalechanges.h"
#include "catalogue/tfrmsmartlist.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The constant's name goes into the resource key, as in @FListeVentes.rsTag, so renaming a
// constant changes the key its text is looked up by.
#define SALES_STRING(item, french) const ui::ResourceString item("@FListeVentes." #item, french)

SALES_STRING(rsSearchTab, "Recherche");
SALES_STRING(rsSalesTab, "Ventes");
SALES_STRING(rsImport, "Import");
SALES_STRING(rsDateVente, "Date vente");
SALES_STRING(rsDistributeur, "Distributeur");
SALES_STRING(rsPays, "Pays");
SALES_STRING(rsInterprete, "Interprète");
SALES_STRING(rsTSBoth, "Titres et supports");
SALES_STRING(rsTSSupports, "Supports seulement");
SALES_STRING(rsTSTitres, "Titres seulement");
SALES_STRING(rsProjet, "Projet");
SALES_STRING(rsTypeDistributeur, "Type de distributeur");
SALES_STRING(rsStream, "Stream");
SALES_STRING(rsAll, "Tous");
SALES_STRING(rsStreamYes, "Seulement stream");
SALES_STRING(rsStreamNo, "Seulement non-stream");
SALES_STRING(rsSync, "Synchros");
SALES_STRING(rsSyncYes, "Seulement sync");
SALES_STRING(rsSyncNo, "Seulement non-sync");
SALES_STRING(rsTitre, "Titre");
SALES_STRING(rsSupport, "Support");
SALES_STRING(rsNameHint, "Début du nom ou *Commence par");
SALES_STRING(rsTag, "Tag");
SALES_STRING(rsReset, "Reset search");
SALES_STRING(rsSearch, "Search");
SALES_STRING(rsToggleFilter, "Surfiltrage");
SALES_STRING(rsMassModify, "Modification par lot");
SALES_STRING(rsMassWarning, "ATTENTION vous allez modifier %d ligne(s) de vente");
SALES_STRING(rsNoLine, "Aucune ligne de vente n'est sélectionnée");
SALES_STRING(rsNoValue, "Aucune valeur n'a été saisie : rien n'est modifié");
SALES_STRING(rsGroup, " [groupe]");

#undef SALES_STRING

QDateEdit *makeDate(QWidget *parent)
{
    // The minimum stands for an empty date.
    auto *edit = new QDateEdit(parent);
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(1752, 9, 14));
    // Qt shows this text in place of the minimum date. It is a space because an empty text
    // switches the feature off, and 14/09/1752 would then appear.
    edit->setSpecialValueText(QStringLiteral(" "));
    // A new QDateEdit starts at 01/01/2000, which would count as a date entered by the user, so
    // the field is moved to its blank value.
    edit->setDate(edit->minimumDate());
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

// Gives a null Variant for the blank date, so that m_search holds no date at all instead of
// 14/09/1752. writeForm() does the reverse.
Variant dateOf(const QDateEdit *edit)
{
    if (edit->date() == edit->minimumDate())
        return Variant();
    return Variant(DateTime::fromDate(edit->date()));
}

// Gives the id stored with the current entry. The leading blank entry carries no data and gives 0,
// which stands for no choice.
int keyOf(const QComboBox *combo)
{
    return combo->currentData().isValid() ? combo->currentData().toInt() : 0;
}

void selectKey(QComboBox *combo, int key)
{
    // A key of 0 selects the blank entry at index 0. For a key that is not in the list findData()
    // returns -1, which the next line turns into 0, since an index of -1 would leave the combo
    // without a current entry.
    const int index = key > 0 ? combo->findData(key) : 0;
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

TFListeVentes::TFListeVentes(db::Connection &connection, Notifier *notifier, QWidget *parent)
    : TFCatalogueList(CatalogueListSpec::of(CatalogueListSpec::Kind::Sales), connection, notifier,
                      parent)
    , m_tabs(new QTabWidget(this))
{
    // The list leaves the base layout here and is added to the sales page below, so that a single
    // layout manages it; the tab widget then takes its old place.
    layout()->removeWidget(frmSmartList1());
    m_tabs->setObjectName(QStringLiteral("lgRoot"));
    m_tabs->addTab(makeSearchForm(), rsSearchTab);
    auto *salesPage = new QWidget;
    auto *salesLayout = new QVBoxLayout(salesPage);
    salesLayout->setContentsMargins(0, 0, 0, 0);
    m_toggleFilter = new QPushButton(rsToggleFilter, salesPage);
    m_toggleFilter->setCheckable(true);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_toggleFilter);
    bar->addStretch();
    salesLayout->addLayout(bar);
    salesLayout->addWidget(frmSmartList1());
    m_tabs->addTab(salesPage, rsSalesTab);
    // Index 1 is the sales page, second because the search form was added first. listRefreshed()
    // uses the same index to reveal it.
    m_tabs->setTabVisible(1, false);
    layout()->addWidget(m_tabs);
    connect(m_toggleFilter, &QPushButton::toggled, this,
            [this](bool on) { frmSmartList1()->GList()->setFilterRowVisible(on); });

    // The lambda reads m_search when it runs, not now, so each refresh uses the criteria held at
    // that moment and the filter is set just once.
    setFilter([this](ListQueryBuilder &builder) { m_search.apply(builder); });
    auto *mass = new QAction(rsMassModify, this);
    mass->setObjectName(QStringLiteral("aMassModify"));
    connect(mass, &QAction::triggered, this, [this] { aMassModify(); });
    registerAction(mass);
}

TFListeVentes::~TFListeVentes() = default;

// The query must return an integer id in its first column and the caption in its second. The blank
// entry is added before the query runs, so after a database error the combo still has the index 0
// that selectKey() falls back on, and the window still opens.
void TFListeVentes::fill(QComboBox *combo, const QString &sql)
{
    combo->addItem(QString());
    try {
        const db::Result result = controller().connection().exec(sql);
        for (int row = 0; row < result.rowCount(); ++row)
            combo->addItem(result.text(row, 1), result.toInt(row, 0));
    } catch (const db::DbError &error) {
        Notifier::current().showError(error.serverText().isEmpty() ? error.message()
                                                                   : error.serverText());
    }
}

// The page is made without a parent and addTab() takes ownership of it. The lookup lists are read
// at this point; neither a search nor a reset reads them again.
QWidget *TFListeVentes::makeSearchForm()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout;
    m_imports = new QComboBox(page);
    // In PostgreSQL joining a null with || makes the whole text null, so each optional part is
    // wrapped in COALESCE. Import 7 without a date, from distributor Nord with file a.csv, reads
    // "7 -  - Nord - a.csv". The LEFT JOIN keeps imports that have no distributor.
    fill(m_imports, QStringLiteral(
                        "SELECT i.idimport, i.idimport||' - '||COALESCE(to_char(i.dateimport,"
                        "'DD/MM/YYYY'),'')||' - '||COALESCE(d.nom,'')||' - '||"
                        "COALESCE(i.filename,'') FROM imports i "
                        "LEFT JOIN distributeurs d ON d.iddistributeur=i.iddistributeur "
                        "WHERE upper(i.type)='VENTES' ORDER BY i.idimport DESC"));
    form->addRow(rsImport, m_imports);
    m_dateMin = makeDate(page);
    m_dateMax = makeDate(page);
    auto *dates = new QHBoxLayout;
    dates->addWidget(m_dateMin);
    dates->addWidget(new QLabel(QStringLiteral("->"), page));
    dates->addWidget(m_dateMax);
    dates->addStretch();
    form->addRow(rsDateVente, dates);
    m_distributeur = new QComboBox(page);
    fill(m_distributeur, QStringLiteral("SELECT iddistributeur, nom FROM distributeurs "
                                        "ORDER BY nom"));
    form->addRow(rsDistributeur, m_distributeur);
    // Countries and groups share one list; each entry says which it is.
    m_pays = new QComboBox(page);
    m_pays->addItem(QString());
    try {
        db::Query query("SELECT idpays, pays::VARCHAR(100) AS pays, false AS isgroup FROM pays "
                        "UNION ALL SELECT idgroupedepays, "
                        "(COALESCE(nom,'')||:suffix)::VARCHAR(100), true FROM groupesdepays "
                        "ORDER BY pays");
        // The suffix is bound as a parameter so that the translated text needs no quoting. A group
        // named Europe is listed as "Europe [groupe]" and sorted among the countries.
        query.bind(QStringLiteral("suffix"), rsGroup.text());
        const db::Result result = controller().connection().exec(query);
        for (int row = 0; row < result.rowCount(); ++row) {
            m_pays->addItem(result.text(row, 1), result.toInt(row, 0));
            // Country and group ids come from two tables, so the number alone does not say which
            // is meant. The flag is stored in a second role next to the id, and readForm() reads
            // both.
            m_pays->setItemData(m_pays->count() - 1, result.toBool(row, 2), Qt::UserRole + 1);
        }
    } catch (const db::DbError &error) {
        Notifier::current().showError(error.serverText().isEmpty() ? error.message()
                                                                   : error.serverText());
    }
    form->addRow(rsPays, m_pays);
    m_interprete = new QLineEdit(page);
    form->addRow(rsInterprete, m_interprete);
    // Makes one row of radio buttons, stores each button in the member its pair points to and
    // checks the first, so the choice without restriction has to be listed first.
    auto radios = [page](std::initializer_list<std::pair<QRadioButton **, const QString *>> list) {
        auto *box = new QHBoxLayout;
        // Radio buttons with the same parent exclude one another by default. A group for each row
        // keeps the kinds, stream and sync choices independent.
        auto *group = new QButtonGroup(page);
        for (const auto &[button, text] : list) {
            *button = new QRadioButton(*text, page);
            group->addButton(*button);
            box->addWidget(*button);
        }
        box->addStretch();
        (*list.begin()->first)->setChecked(true);
        return box;
    };
    // The pairs hold pointers to QString, so the resource texts are first converted into local
    // strings that live until radios() has returned.
    const QString both = rsTSBoth, supports = rsTSSupports, titles = rsTSTitres;
    form->addRow(QString(), radios({{&m_tsBoth, &both}, {&m_tsSupports, &supports},
                                    {&m_tsTitres, &titles}}));
    m_projet = new QComboBox(page);
    fill(m_projet, QStringLiteral("SELECT idprojet, nom FROM projets ORDER BY nom"));
    form->addRow(rsProjet, m_projet);
    m_typeDistributeur = new QComboBox(page);
    fill(m_typeDistributeur, QStringLiteral("SELECT idtypedistributeur, libelle "
                                            "FROM typesdistributeurs ORDER BY libelle"));
    form->addRow(rsTypeDistributeur, m_typeDistributeur);
    const QString all = rsAll, streamYes = rsStreamYes, streamNo = rsStreamNo,
                  syncYes = rsSyncYes, syncNo = rsSyncNo;
    form->addRow(rsStream, radios({{&m_streamAll, &all}, {&m_streamYes, &streamYes},
                                   {&m_streamNo, &streamNo}}));
    form->addRow(rsSync, radios({{&m_syncAll, &all}, {&m_syncYes, &syncYes},
                                 {&m_syncNo, &syncNo}}));
    m_titre = new QLineEdit(page);
    m_titre->setPlaceholderText(rsNameHint);
    form->addRow(rsTitre, m_titre);
    m_support = new QLineEdit(page);
    m_support->setPlaceholderText(rsNameHint);
    form->addRow(rsSupport, m_support);
    m_tag = new QComboBox(page);
    fill(m_tag, QStringLiteral("SELECT idtag, name FROM tags ORDER BY name"));
    form->addRow(rsTag, m_tag);

    auto *buttons = new QHBoxLayout;
    auto *reset = new QPushButton(rsReset, page);
    m_searchButton = new QPushButton(rsSearch, page);
    m_searchButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(reset);
    buttons->addWidget(m_searchButton);
    connect(reset, &QPushButton::clicked, this, [this] { bResetSearchClick(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] { bSearchClick(); });

    auto *outer = new QVBoxLayout(page);
    auto *box = new QGroupBox(page);
    // The controls were created as children of the page; setting the layout makes them children of
    // the group box.
    box->setLayout(form);
    box->setMaximumWidth(720);
    outer->addWidget(box);
    outer->addLayout(buttons);
    outer->addStretch();
    return page;
}

// Overwrites the criteria in m_search with the state of the controls, so nothing of an earlier
// search is left in the fields set here.
void TFListeVentes::readForm()
{
    m_search.idimport = keyOf(m_imports);
    m_search.dateMin = dateOf(m_dateMin);
    m_search.dateMax = dateOf(m_dateMax);
    m_search.iddistributeur = keyOf(m_distributeur);
    m_search.idpays = keyOf(m_pays);
    // The blank entry has no flag, and an invalid QVariant converts to false, so no choice reads
    // as id 0 and not a group.
    m_search.paysIsGroup = m_pays->currentData(Qt::UserRole + 1).toBool();
    m_search.interprete = m_interprete->text();
    // The first button needs no test: when neither of the other two is checked, the unrestricted
    // value is taken. Stream and sync below follow the same pattern.
    m_search.kinds = m_tsSupports->isChecked() ? SalesFilter::Kinds::SupportsOnly
                     : m_tsTitres->isChecked() ? SalesFilter::Kinds::TitlesOnly
                                               : SalesFilter::Kinds::TitlesAndSupports;
    m_search.idprojet = keyOf(m_projet);
    m_search.idtypedistributeur = keyOf(m_typeDistributeur);
    m_search.stream = m_streamYes->isChecked() ? SalesFilter::Flag::Only
                      : m_streamNo->isChecked() ? SalesFilter::Flag::Not
                                                : SalesFilter::Flag::All;
    m_search.sync = m_syncYes->isChecked()  ? SalesFilter::Flag::Only
                    : m_syncNo->isChecked() ? SalesFilter::Flag::Not
                                            : SalesFilter::Flag::All;
    m_search.titre = m_titre->text();
    m_search.support = m_support->text();
    m_search.idtag = keyOf(m_tag);
}

void TFListeVentes::writeForm()
{
    selectKey(m_imports, m_search.idimport);
    // A date that is not set goes back to the minimum, which the field shows as blank and dateOf()
    // reads as null again.
    m_dateMin->setDate(m_search.dateMin.isNullOrEmpty() ? m_dateMin->minimumDate()
                                                 : m_search.dateMin.toDateTime().date());
    m_dateMax->setDate(m_search.dateMax.isNullOrEmpty() ? m_dateMax->minimumDate()
                                                 : m_search.dateMax.toDateTime().date());
    selectKey(m_distributeur, m_search.iddistributeur);
    selectKey(m_projet, m_search.idprojet);
    selectKey(m_typeDistributeur, m_search.idtypedistributeur);
    selectKey(m_pays, m_search.idpays);
    m_interprete->setText(m_search.interprete);
}

void TFListeVentes::bSearchClick()
{
    // Has to come before the refresh, because the filter looks at m_search and not at the
    // controls.
    readForm();
    aRefresh();
}

void TFListeVentes::bResetSearchClick()
{
    // Reading the form first brings m_search up to date, so a criterion that reset() leaves alone
    // keeps what the user entered and not the value of the last search. No refresh follows: the
    // list keeps its rows until the next search.
    readForm();
    m_search.reset();
    writeForm();
}

// Calls QWidget directly and so passes over TFCatalogueList; calling the direct base instead would
// bring back whatever it does when shown.
void TFListeVentes::showEvent(QShowEvent *event)
{
    // The list is built by the first search, not when the window shows.
    QWidget::showEvent(event);
}

void TFListeVentes::listRefreshed()
{
    // The filter row follows the state of the toggle button, which the user may have changed
    // before this refresh.
    frmSmartList1()->GList()->setFilterRowVisible(m_toggleFilter->isChecked());
    m_tabs->setTabVisible(1, true);
    m_tabs->setCurrentIndex(1);
}

void TFListeVentes::aMassModify()
{
    Notifier &notifier = Notifier::current();
    // The keys are taken before the dialog opens, so the number in the warning and the lines
    // updated come from the same selection.
    const QList<int> keys = frmSmartList1()->selectedKeys();
    if (keys.isEmpty()) {
        notifier.showMessage(rsNoLine);
        return;
    }
    TFMassSaleChanges dialog(controller().connection(), this);
    // With three lines selected the warning reads "ATTENTION vous allez modifier 3 ligne(s) de
    // vente". A translation has to keep the %d, or the number is not shown.
    dialog.Label1()->setText(rsMassWarning.text().replace(
        QStringLiteral("%d"), QString::number(keys.size())));
    // When m_run is set it runs the dialog in place of exec(), and its answer is judged in the
    // same way: anything but Accepted changes nothing.
    const int answer = m_run ? m_run(dialog) : dialog.exec();
    if (answer != QDialog::Accepted)
        return;
    // The result is empty when there is nothing to change, and then no statement is sent.
    // Otherwise one statement covers the selected keys.
    const auto update = MassSaleUpdate::build(dialog.values(), dialog.isTorsNull(), keys);
    if (!update) {
        notifier.showMessage(rsNoValue);
        return;
    }
    try {
        controller().connection().exec(*update);
    } catch (const db::DbError &error) {
        notifier.showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
}
