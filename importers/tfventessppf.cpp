/*
 * Compares the catalogue's supports and titles with a society's sales workbooks, and lets the user
 * copy codes between the two sides. Four grids sit directly on datasets owned by the analysis
 * object: two editable catalogue grids, each paired with a read-only society grid that follows its
 * focused row. Analysing and filling go through runBusy(), which hands over the inputs, locks the
 * controls and calls runGuarded(); the copy buttons and the export use runGuarded() alone. The
 * analysis pumps the event loop through its progress callbacks, so the busy flag is what stops a
 * second run or a close from breaking into the first. Button states are recomputed from the
 * focused rows after each of these actions.
 */
#include "importers/tfventessppf.h"

#include "core/windowregistry.h"

#include "platform/db/dataset.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/datasetrowsource.h"
#include "platform/grid/gridnavigator.h"
#include "platform/grid/gridview.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Prefix of the settings keys, shared by the constructor, which reads them, and closeEvent(),
// which writes them.
const QString Storage = QStringLiteral("FVentesSPPF");

// Tooltip of a disabled copy button, saying what is needed to enable it.
const ui::ResourceString NeedRows("@VentesSPPF.Hint_NeedRows",
                                  "Choisissez une ligne dans chacune des deux listes du groupe.");
// The variant for the button that writes into the titles' workbook, which needs its path as well.
const ui::ResourceString NeedTitlesFile("@VentesSPPF.Hint_NeedTitlesFile",
                                        "Choisissez une ligne dans chacune des deux listes et "
                                        "le fichier des titres.");

// Restores the cursor however the work ends.
struct WaitCursor
{
    // Qt keeps override cursors on a stack, so one set must be matched by one restore. Tying the
    // pair to a scope keeps it balanced even when the work throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// The filler works on the same analysis object, so it sees the results that the analysis left
// there.
TFVentesSPPF::TFVentesSPPF(db::Connection &connection, const QString &tempFolder, QWidget *parent)
    : QWidget(parent)
    , m_analysis(connection, Notifier::current())
    , m_filler(m_analysis, Notifier::current(), tempFolder)
{
    setObjectName(QStringLiteral("FVentesSPPF"));
    // Closing deletes the window, which is why closeEvent() has to refuse while a run is still on
    // the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    m_language = new ui::LanguageController(this);
    build();
    const QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // Filling in the titles' path can emit textChanged, which calls updateButtons(); that method
    // reads widgets from both groups, so build() must have finished.
    m_supportsFile->setText(settings.value(Storage + QStringLiteral("/ESPPFSupports")).toString());
    m_titlesFile->setText(settings.value(Storage + QStringLiteral("/ESPPFTitres")).toString());
    const QSize size = settings.value(Storage + QStringLiteral("/Size")).toSize();
    resize(size.isValid() ? size : QSize(1280, 800));
    // Three callbacks: message, bar and event pump. The pump keeps the window painted during a
    // long run but also delivers clicks and close requests, hence the m_busy checks. The maximum
    // is raised to at least 1 because a QProgressBar whose range is 0 to 0 shows an endless
    // animation; a total of 0 thus appears as an empty bar.
    m_analysis.setProgress({[this](const QString &text) { m_info->setText(text); },
                            [this](int maximum, int position) {
                                m_progress->setMaximum(std::max(1, maximum));
                                m_progress->setValue(position);
                            },
                            [] { QCoreApplication::processEvents(); }});
    updateButtons();
}

TFVentesSPPF::~TFVentesSPPF() = default;

// Builds the widgets first, then attaches the datasets to the grids, then makes the connections
// that read both.
void TFVentesSPPF::build()
{
    m_language->bind(this, "windowTitle", QStringLiteral("@VentesSPPF.Caption"),
                     QStringLiteral("Ventes SPPF"));
    // These two helpers bind the text to a language key instead of setting it once, so the
    // controller manages the caption.
    const auto label = [this](const QString &key, const QString &french) {
        auto *l = new QLabel(this);
        m_language->bind(l, "text", key, french);
        return l;
    };
    const auto button = [this](const char *name, const QString &key, const QString &french) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        m_language->bind(b, "text", key, french);
        return b;
    };

    m_supportsFile = new ui::ButtonEdit(this);
    m_supportsFile->setObjectName(QStringLiteral("ESPPFSupports"));
    m_supportsFile->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    m_titlesFile = new ui::ButtonEdit(this);
    m_titlesFile->setObjectName(QStringLiteral("ESPPFTitres"));
    m_titlesFile->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, QStringLiteral("..."));
    // Static, so the click handlers below can use the titles without capturing them, long after
    // build() has returned.
    static const ui::ResourceString SupportsDialog("@VentesSPPF.Dlg_Supports",
                                                   "Fichier Excel des ventes de supports SPPF");
    static const ui::ResourceString TitlesDialog("@VentesSPPF.Dlg_Titres",
                                                 "Fichier Excel des ventes de titres SPPF");
    connect(m_supportsFile, &ui::ButtonEdit::buttonClicked, this,
            [this] { browse(m_supportsFile, SupportsDialog); });
    connect(m_titlesFile, &ui::ButtonEdit::buttonClicked, this,
            [this] { browse(m_titlesFile, TitlesDialog); });
    m_year = new QSpinBox(this);
    m_year->setObjectName(QStringLiteral("EAnnee"));
    m_year->setRange(1900, 9999);
    // Defaults to last year: opened in 2025, it proposes 2024.
    m_year->setValue(QDate::currentDate().year() - 1);
    m_year->setMaximumWidth(120);

    m_analyse = button("BAnalyser", QStringLiteral("@VentesSPPF.BAnalyser.Caption"),
                       QStringLiteral("Analyser"));
    m_overwrite = new QCheckBox(this);
    m_overwrite->setObjectName(QStringLiteral("CBOverwrite"));
    // Overwriting is on unless the user unticks it; takeInputs() passes the choice to the filler
    // at the start of a run.
    m_overwrite->setChecked(true);
    m_language->bind(m_overwrite, "text", QStringLiteral("@VentesSPPF.CBOverwrite.Caption"),
                     QStringLiteral("Écraser les quantités déjà renseignées"));
    m_fill = button("BRemplir", QStringLiteral("@VentesSPPF.BRemplir.Caption"),
                    QStringLiteral("Remplir le(s) fichier(s) SPPF"));
    m_export = button("bExport", QStringLiteral("@VentesSPPF.bExport.Caption"),
                      QStringLiteral("Exporter"));
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("LInfo"));
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("PBTitres"));
    m_progress->setValue(0);

    auto *form = new QFormLayout;
    form->addRow(label(QStringLiteral("@VentesSPPF.ESPPFSupports.Caption"),
                       QStringLiteral("Fiches Excel SPPF des ventes de supports")),
                 m_supportsFile);
    form->addRow(label(QStringLiteral("@VentesSPPF.ESPPFTitres.Caption"),
                       QStringLiteral("Fichier Excel SPPF des ventes de titres")),
                 m_titlesFile);
    form->addRow(label(QStringLiteral("@VentesSPPF.EAnnee.Caption"), QStringLiteral("Ventes de")),
                 m_year);
    auto *commands = new QHBoxLayout;
    commands->addWidget(m_analyse);
    commands->addWidget(m_overwrite);
    commands->addWidget(m_fill);
    commands->addWidget(m_export);
    commands->addStretch(1);
    commands->addWidget(m_info, 2);
    commands->addWidget(m_progress, 1);

    // the two groups, each with the catalogue grid, its buttons and the society's grid
    const auto group = [this](const QString &key, const QString &french, grid::DataGrid *&mirvo,
                              grid::DataGrid *&sppf, const QList<QPushButton *> &buttons) {
        // The two grid parameters are references to the window's members, so the assignments below
        // are what set m_supMirvo and the others. Nothing may use those members before group() has
        // run.
        auto *box = new QGroupBox(this);
        m_language->bind(box, "title", key, french);
        mirvo = new grid::DataGrid(box);
        sppf = new grid::DataGrid(box);
        auto *buttonColumn = new QVBoxLayout;
        for (QPushButton *b : buttons)
            buttonColumn->addWidget(b);
        buttonColumn->addStretch(1);
        auto *middle = new QWidget(box);
        middle->setLayout(buttonColumn);
        auto *split = new QSplitter(Qt::Horizontal, box);
        split->addWidget(mirvo);
        split->addWidget(middle);
        split->addWidget(sppf);
        // The button column takes no share of extra width; the two grids divide it, with more
        // weight on the catalogue side.
        split->setStretchFactor(0, 3);
        split->setStretchFactor(1, 0);
        split->setStretchFactor(2, 2);
        split->setSizes({700, 150, 430});
        auto *layout = new QVBoxLayout(box);
        layout->addWidget(split);
        return box;
    };
    // The buttons are created before the groups because group() receives their pointers by value.
    m_copyUpc = button("BCopyUPCFromSPPFToMirvo", QStringLiteral("@VentesSPPF.BCopyUPCFromSPPFToMirvo.Caption"),
                       QStringLiteral("Copier le code EAN"));
    m_copySppfSupports = button("BCopyCodeSPPF_Supports",
                                QStringLiteral("@VentesSPPF.BCopyCodeSPPF_Supports.Caption"),
                                QStringLiteral("Copier le code SPPF"));
    m_addIsrc = button("BAddISRCFromSPPF", QStringLiteral("@VentesSPPF.BAddISRCFromSPPF.Caption"),
                       QStringLiteral("Ajouter le code ISRC"));
    m_copySppfTitres = button("BCopyCodeSPPF_Titres",
                              QStringLiteral("@VentesSPPF.BCopyCodeSPPF_Titres.Caption"),
                              QStringLiteral("Copier le code SPPF"));
    m_copyIsrcToFile = button("BCopyISRCToXLSFile", QStringLiteral("@VentesSPPF.BCopyISRCToXLSFile.Caption"),
                              QStringLiteral("Copier le code ISRC"));
    QGroupBox *supports = group(QStringLiteral("@VentesSPPF.GroupSupports.Caption"),
                                QStringLiteral("Supports"), m_supMirvo, m_supSppf,
                                {m_copyUpc, m_copySppfSupports});
    QGroupBox *titles = group(QStringLiteral("@VentesSPPF.GroupTitres.Caption"),
                              QStringLiteral("Titres"), m_titresMirvo, m_titresSppf,
                              {m_addIsrc, m_copySppfTitres, m_copyIsrcToFile});
    m_supMirvo->setObjectName(QStringLiteral("GSupMirvo"));
    m_supSppf->setObjectName(QStringLiteral("vSupSPPF"));
    m_titresMirvo->setObjectName(QStringLiteral("GTitresMirvo"));
    m_titresSppf->setObjectName(QStringLiteral("VTitresSPPF"));
    auto *groups = new QSplitter(Qt::Vertical, this);
    groups->addWidget(supports);
    groups->addWidget(titles);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(commands);
    layout->addWidget(groups, 1);

    // Each entry is field, caption, editable. The first field also becomes the grid's key, so the
    // order matters beyond display.
    setupCatalogueGrid(m_supMirvo, m_analysis.qSupports(),
                       {{QStringLiteral("idsupport"), QStringLiteral("N°"), false},
                        {QStringLiteral("codeean"), QStringLiteral("UPC / EAN"), false},
                        {QStringLiteral("uniquesppfidgood"), QStringLiteral("Id SPPF"), true},
                        {QStringLiteral("nomsupp"), QStringLiteral("Nom MIRVO"), false},
                        {QStringLiteral("interprete"), QStringLiteral("Interprète"), false},
                        {QStringLiteral("nbtitres"), QStringLiteral("Nb titres"), false},
                        {QStringLiteral("ref"), QStringLiteral("Réf"), false},
                        {QStringLiteral("nomprojet"), QStringLiteral("Projet"), false},
                        {QStringLiteral("declarsppf"), QStringLiteral("Décl?"), true},
                        {QStringLiteral("totqtedigital"), QStringLiteral("DIG"), false},
                        {QStringLiteral("totqtephysical"), QStringLiteral("PHY"), false},
                        {QStringLiteral("iserror"), QStringLiteral("Err"), false},
                        {QStringLiteral("ligne"), QStringLiteral("Ligne"), false}});
    setupCatalogueGrid(m_titresMirvo, m_analysis.qTitres(),
                       {{QStringLiteral("idtitre"), QStringLiteral("N°"), false},
                        {QStringLiteral("isrc"), QStringLiteral("ISRC"), false},
                        {QStringLiteral("uniquesppfid"), QStringLiteral("Id SPPF"), true},
                        {QStringLiteral("nom"), QStringLiteral("Nom MIRVO"), false},
                        {QStringLiteral("version"), QStringLiteral("Version"), false},
                        {QStringLiteral("interprete"), QStringLiteral("Interprète"), false},
                        {QStringLiteral("declarsppf"), QStringLiteral("Décl?"), true},
                        {QStringLiteral("totqtedigital"), QStringLiteral("DIG"), false},
                        {QStringLiteral("iserror"), QStringLiteral("Err"), false},
                        {QStringLiteral("ligne"), QStringLiteral("Ligne"), false}});
    m_titresMirvo->view().setSort({{QStringLiteral("nom"), Qt::AscendingOrder}});
    // Pairs without an editable flag, since the society's side is read-only.
    setupSocietyGrid(m_supSppf, m_analysis.qSupportsSPPF(),
                     {{QStringLiteral("codeean"), QStringLiteral("EAN / UPC")},
                      {QStringLiteral("codesppf"), QStringLiteral("Code SPPF")},
                      {QStringLiteral("ref"), QStringLiteral("Réf")},
                      {QStringLiteral("nom"), QStringLiteral("Nom SPPF")},
                      {QStringLiteral("ligne"), QStringLiteral("Ligne")}});
    setupSocietyGrid(m_titresSppf, m_analysis.qTitresSPPF(),
                     {{QStringLiteral("codeisrc"), QStringLiteral("ISRC")},
                      {QStringLiteral("codesppf"), QStringLiteral("Code SPPF")},
                      {QStringLiteral("nom"), QStringLiteral("Nom SPPF")},
                      {QStringLiteral("artist"), QStringLiteral("Artiste(s)")},
                      {QStringLiteral("ligne"), QStringLiteral("Ligne")}});

    // a catalogue row with a line moves the society's grid to it; a double click opens the
    // record sheet
    const auto follow = [this](grid::DataGrid *mirvo, grid::DataGrid *sppf, db::Dataset &catalogue,
                               db::Dataset &society, const QString &key) {
        // The datasets are captured by reference, the grids and the key by value, because
        // follow()'s own parameters are gone once it returns.
        connect(mirvo, &grid::DataGrid::focusedRowChanged, this, [=, this, &catalogue, &society](int row) {
            // Comes before the early returns, so that losing the focused row also disables the
            // copy buttons.
            updateButtons();
            if (row < 0 || row >= catalogue.rowCount())
                return;
            const Variant ligne = catalogue.value(row, catalogue.fieldIndex(u"ligne"));
            // A catalogue row with no line number leaves the society's grid where it was.
            if (ligne.isNullOrEmpty())
                return;
            const int target = VentesSppf::rowOfLine(society, ligne.toInt());
            if (target >= 0)
                sppf->setFocusedRow(target);
        });
        // The key names both the field read from the row and the kind of record to open.
        connect(mirvo, &grid::DataGrid::rowDoubleClicked, this, [=, &catalogue](int row) {
            if (row >= 0 && row < catalogue.rowCount())
                OpenRecordSheetByKey(key, catalogue.value(row, catalogue.fieldIndex(key)));
        });
        // A copy needs a row on both sides, so a move in the society's grid counts too.
        connect(sppf, &grid::DataGrid::focusedRowChanged, this, [this] { updateButtons(); });
    };
    follow(m_supMirvo, m_supSppf, m_analysis.qSupports(), m_analysis.qSupportsSPPF(),
           QStringLiteral("idsupport"));
    follow(m_titresMirvo, m_titresSppf, m_analysis.qTitres(), m_analysis.qTitresSPPF(),
           QStringLiteral("idtitre"));

    connect(m_analyse, &QPushButton::clicked, this, &TFVentesSPPF::BAnalyserClick);
    connect(m_fill, &QPushButton::clicked, this, &TFVentesSPPF::BRemplirClick);
    connect(m_export, &QPushButton::clicked, this, &TFVentesSPPF::bExportClick);
    // The focused rows are read at the click, not when connecting. updateButtons() keeps the copy
    // buttons disabled while either grid of the pair has no focused row.
    connect(m_copySppfSupports, &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            m_analysis.copyCodeSppfSupports(m_supMirvo->focusedRow(), m_supSppf->focusedRow());
        });
    });
    connect(m_copySppfTitres, &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            m_analysis.copyCodeSppfTitres(m_titresMirvo->focusedRow(), m_titresSppf->focusedRow());
        });
    });
    connect(m_copyUpc, &QPushButton::clicked, this, [this] {
        runGuarded([this] { m_analysis.copyUpcFromSppf(m_supMirvo->focusedRow(), m_supSppf->focusedRow()); });
    });
    connect(m_addIsrc, &QPushButton::clicked, this, [this] {
        runGuarded([this] { m_analysis.addIsrcFromSppf(m_titresMirvo->focusedRow(), m_titresSppf->focusedRow()); });
    });
    connect(m_copyIsrcToFile, &QPushButton::clicked, this, [this] {
        runGuarded([this] {
            // This command does not pass through takeInputs(), so it hands over the path itself;
            // otherwise the analysis would still hold the one from the last run.
            m_analysis.setTitlesFile(m_titlesFile->text().trimmed());
            m_analysis.copyIsrcToFile(m_titresMirvo->focusedRow(), m_titresSppf->focusedRow());
        });
    });
    // Typing or clearing the path changes whether the ISRC can be copied to the file.
    connect(m_titlesFile, &QLineEdit::textChanged, this, [this] { updateButtons(); });
}

// Sets up a grid whose rows are edited in place through the dataset. The column list decides which
// fields accept input.
void TFVentesSPPF::setupCatalogueGrid(grid::DataGrid *grid, db::Dataset &dataset,
                                      const QList<std::tuple<QString, QString, bool>> &columns)
{
    grid::GridView &view = grid->view();
    for (const auto &[field, caption, editable] : columns) {
        grid::GridColumn column;
        column.fieldName = field;
        column.caption = caption;
        column.readOnly = !editable;
        // These two fields are shown as tick boxes in a narrow column.
        if (field == QLatin1String("declarsppf") || field == QLatin1String("iserror")) {
            column.kind = grid::ColumnKind::Boolean;
            column.checkBox = true;
            column.width = 50;
        }
        view.addColumn(column);
    }
    // Opens the grid as a whole to editing; the readOnly flag of each column then closes the ones
    // not meant for it.
    grid->setEditable(true);
    grid->setFilterRowVisible(true);
    // the catalogue's rows are changed here, never added or removed
    grid->navigator()->setVisibleButtons({grid::GridNavigator::First, grid::GridNavigator::Prior,
                                          grid::GridNavigator::Next, grid::GridNavigator::Last,
                                          grid::GridNavigator::Post, grid::GridNavigator::Cancel});
    // The grid is the source's parent and so deletes it; m_sources merely keeps the pointer.
    auto *source = new grid::DatasetRowSource(&dataset, grid);
    m_sources << source;
    // the catalogue rows in error, then those not to declare, take the shared styles
    view.setStyleHook([&dataset](int row, int) -> grid::CellStyle {
        // The row may lie outside the dataset, in which case no value is read. A null counts as
        // neither error nor refusal: with "iserror" null and "declarsppf" false the row is grey
        // italic, with both null it is plain.
        if (row < 0 || row >= dataset.rowCount())
            return grid::CellStyleFlag::None;
        const Variant error = dataset.value(row, dataset.fieldIndex(u"iserror"));
        if (!error.isNullOrEmpty() && error.toBool())
            return grid::CellStyleFlag::BoldRed;
        const Variant declare = dataset.value(row, dataset.fieldIndex(u"declarsppf"));
        if (!declare.isNullOrEmpty() && !declare.toBool())
            return grid::CellStyleFlag::GreyItalic;
        return grid::CellStyleFlag::None;
    });
    // "Décl?" is written as soon as it is ticked; the key when the row is left
    connect(source, &grid::RowSource::rowChanged, this, [this, &dataset](int) {
        const int field = dataset.fieldIndex(u"declarsppf");
        if (dataset.state() == db::Dataset::State::Edit && field >= 0 && dataset.isModified(field))
            runGuarded([&dataset] { dataset.post(); });
    });
    grid->setSource(source);
    // An empty column list gives an empty key rather than a read past the end.
    view.setKeyField(columns.isEmpty() ? QString() : std::get<0>(columns.front()));
}

// The read-only counterpart: no column accepts input and the navigator offers moves but no post or
// cancel.
void TFVentesSPPF::setupSocietyGrid(grid::DataGrid *grid, db::Dataset &dataset,
                                    const QList<QPair<QString, QString>> &columns)
{
    grid::GridView &view = grid->view();
    for (const auto &[field, caption] : columns) {
        grid::GridColumn column;
        column.fieldName = field;
        column.caption = caption;
        column.readOnly = true;
        // The filter row matches a fragment anywhere in the text, which helps when the society
        // spells a name differently.
        column.filterOperator = grid::FilterOperator::Contains;
        view.addColumn(column);
    }
    grid->setFilterRowVisible(true);
    grid->navigator()->setVisibleButtons({grid::GridNavigator::First, grid::GridNavigator::Prior,
                                          grid::GridNavigator::Next, grid::GridNavigator::Last});
    auto *source = new grid::DatasetRowSource(&dataset, grid);
    m_sources << source;
    grid->setSource(source);
    // "id" is the key although it is not among the columns displayed.
    view.setKeyField(QStringLiteral("id"));
}

// Uses m_chooser in place of the file dialog when one is set. The dialog starts from the path
// already entered, and a cancelled choice returns an empty string, which keeps that path.
void TFVentesSPPF::browse(ui::ButtonEdit *edit, const QString &title)
{
    const QString file = m_chooser ? m_chooser(this, title)
                                   : QFileDialog::getOpenFileName(
                                         this, title, edit->text(),
                                         QStringLiteral("Excel (*.xlsx *.xlsm *.xls);;*.*"));
    if (!file.isEmpty())
        edit->setText(file);
}

// Copies the inputs into the analysis and the filler. runBusy() calls it before the work begins,
// so a run uses the values shown at its start.
void TFVentesSPPF::takeInputs()
{
    m_analysis.setSupportsFile(m_supportsFile->text().trimmed());
    m_analysis.setTitlesFile(m_titlesFile->text().trimmed());
    m_analysis.setYear(m_year->value());
    m_filler.setOverwrite(m_overwrite->isChecked());
}

// Runs the work and turns a standard exception into an error message. Buttons are refreshed on
// both outcomes, because the work may have changed rows before it failed.
void TFVentesSPPF::runGuarded(const std::function<void()> &work)
{
    try {
        work();
    } catch (const std::exception &e) {
        // Removes the last progress message, which would otherwise suggest the work is still going
        // on.
        m_info->clear();
        Notifier::current().showError(QString::fromUtf8(e.what()));
    }
    updateButtons();
}

// Wraps a long run: inputs taken, controls locked, work done, controls released. The work is
// called directly, so the method returns when it has ended.
void TFVentesSPPF::runBusy(const std::function<void()> &work)
{
    // A second request can arrive through the events pumped by the progress callback; it is
    // dropped, not queued.
    if (m_busy)
        return;
    takeInputs();
    m_busy = true;
    const QList<QWidget *> controls = {m_analyse, m_fill, m_export, m_supportsFile, m_titlesFile,
                                       m_year, m_overwrite, m_supMirvo, m_supSppf, m_titresMirvo,
                                       m_titresSppf, m_copyUpc, m_copySppfSupports, m_addIsrc,
                                       m_copySppfTitres, m_copyIsrcToFile};
    for (QWidget *w : controls)
        w->setEnabled(false);
    {
        // The inner scope puts the normal cursor back before the controls are released.
        const WaitCursor wait;
        runGuarded(work);
    }
    // Enables everything in the list without looking at the focused rows, so updateButtons() must
    // follow to disable the copy buttons that have no pair of rows.
    for (QWidget *w : controls)
        w->setEnabled(true);
    m_busy = false;
    updateButtons();
}

// The columns are fitted after the run whatever its outcome, since runBusy() does not pass
// exceptions of the standard kind on.
void TFVentesSPPF::BAnalyserClick()
{
    runBusy([this] { m_analysis.analyse(); });
    for (grid::DataGrid *g : {m_supMirvo, m_titresMirvo, m_supSppf, m_titresSppf})
        g->fitColumnsToContent();
}

void TFVentesSPPF::BRemplirClick()
{
    runBusy([this] { m_filler.fill(); });
}

// Hands over the year alone and leaves the controls enabled. The file paths and the overwrite
// choice stay as the last run took them.
void TFVentesSPPF::bExportClick()
{
    m_analysis.setYear(m_year->value());
    runGuarded([this] { m_filler.exportResult(); });
}

// Derives the copy buttons' state from the focused rows; a negative index means no focus. With
// catalogue row 3 focused and the society's grid at -1, the buttons of that group are disabled and
// their tooltip asks for a row in both lists.
void TFVentesSPPF::updateButtons()
{
    const bool supports = m_supMirvo->focusedRow() >= 0 && m_supSppf->focusedRow() >= 0;
    const bool titles = m_titresMirvo->focusedRow() >= 0 && m_titresSppf->focusedRow() >= 0;
    for (QPushButton *b : {m_copyUpc, m_copySppfSupports}) {
        b->setEnabled(supports);
        b->setToolTip(supports ? QString() : QString(NeedRows));
    }
    for (QPushButton *b : {m_addIsrc, m_copySppfTitres}) {
        b->setEnabled(titles);
        b->setToolTip(titles ? QString() : QString(NeedRows));
    }
    // Copying to the file needs the pair of rows and a path that is not just spaces.
    const bool toFile = titles && !m_titlesFile->text().trimmed().isEmpty();
    m_copyIsrcToFile->setEnabled(toFile);
    m_copyIsrcToFile->setToolTip(toFile ? QString() : QString(NeedTitlesFile));
}

// Refuses to close during a run: the close would delete the window while the analysis it owns is
// still executing further up the stack. The paths and size are saved only once the close goes
// ahead.
void TFVentesSPPF::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // The paths are stored as typed; trimming happens when they are handed to the analysis.
    settings.setValue(Storage + QStringLiteral("/ESPPFSupports"), m_supportsFile->text());
    settings.setValue(Storage + QStringLiteral("/ESPPFTitres"), m_titlesFile->text());
    settings.setValue(Storage + QStringLiteral("/Size"), size());
    QWidget::closeEvent(event);
}
