/*
 * Shows one sales line's description above a filterable list of titles and turns the button
 * pressed into an answer. The constructor loads the list once; setQuestion then fills the labels
 * and moves the list's focus. The buttons store an answer and close the dialog, after which
 * answer() tells what was decided and focusedTitle() which row it concerns. The only SQL here is
 * the SELECT that fills the list.
 */
#include "importers/tfaskidentifietitre.h"

#include "importers/prefixposition.h"

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/ui/buttonedit.h"
#include "platform/ui/languagemanager.h"

#include <QAction>
#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using ui::ResourceString;

const ResourceString Caption("@AskIdentifieTitre.Caption", "Identification du titre");
const ResourceString LLigne("@AskIdentifieTitre.LNumLigne", "Ligne");
const ResourceString LTitreCaption("@AskIdentifieTitre.LTitre", "Titre");
const ResourceString LArtistesCaption("@AskIdentifieTitre.LArtistes", "Artiste(s)");
const ResourceString LAlbum("@AskIdentifieTitre.LRelease", "Album");
const ResourceString LLabelCaption("@AskIdentifieTitre.lLabel", "Label");
const ResourceString LIsrcCaption("@AskIdentifieTitre.LISRC", "ISRC");
const ResourceString LUpcCaption("@AskIdentifieTitre.LUpc", "UPC");
const ResourceString LCode("@AskIdentifieTitre.LCodeType", "Code");
const ResourceString BIsrc("@AskIdentifieTitre.BISRC", "ISRC");
const ResourceString BOk("@AskIdentifieTitre.BOk", "Ok");
const ResourceString BCreate("@AskIdentifieTitre.BCreerTitre", "Créer le titre");
const ResourceString BSkip("@AskIdentifieTitre.BSkip", "Passer");
const ResourceString BCancel("@AskIdentifieTitre.cxButton2", "Annuler");
const ResourceString Soundcloud("@AskIdentifieTitre.Soundcloud", "Voir sur Soundcloud");
const ResourceString FilterHint("@AskIdentifieTitre.FilterHint",
                                "Définissez un filtre ici, utilisez l'* comme joker");
const ResourceString ColNumero("@AskIdentifieTitre.ColIdTitre", "N°");
const ResourceString ColNom("@AskIdentifieTitre.ColNom", "Nom");
const ResourceString ColInterprete("@AskIdentifieTitre.ColInterprete", "Interprète");
const ResourceString ColProjet("@AskIdentifieTitre.ColProjet", "Projet");
const ResourceString ColIsrc("@AskIdentifieTitre.ColIsrc", "ISRC");
const ResourceString ColVersion("@AskIdentifieTitre.ColVersion", "Version");
const ResourceString ColLabel("@AskIdentifieTitre.ColLabel", "Label");
const ResourceString ColUpc("@AskIdentifieTitre.ColUpc", "UPC");

// How far the name positions the list.
constexpr int PrefixLength = 9;

// Builds a field for a value the user may need to copy, hence the mouse selection. The width of
// 200 is a floor that the constructor lowers for the short values: 130 for the ISRC and 80 for the
// code type.
QLabel *valueLabel()
{
    auto *l = new QLabel;
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->setMinimumWidth(200);
    return l;
}

} // namespace

TFAskIdentifieTitre::TFAskIdentifieTitre(db::Connection &connection, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("TFAskIdentifieTitre"));
    setWindowTitle(Caption);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    LNumLigne = valueLabel();
    LTitre = valueLabel();
    LArtistes = valueLabel();
    LRelease = valueLabel();
    lLabel = valueLabel();
    LISRC = valueLabel();
    LISRC->setMinimumWidth(130);
    LUpc = valueLabel();
    LCodeType = valueLabel();
    LCodeType->setMinimumWidth(80);
    Ecode = new ui::ButtonEdit;
    Ecode->setObjectName(QStringLiteral("Ecode"));
    Ecode->setReadOnly(true);
    Ecode->addButton(ui::ButtonEdit::ButtonKind::Ellipsis, Soundcloud);
    Ecode->buttonAction(0)->setToolTip(Soundcloud);
    // Starts hidden because no code type is known yet; setQuestion decides for each question.
    Ecode->buttonAction(0)->setVisible(false);
    // Kept in a replaceable function, so the click can be followed without starting a browser.
    openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    connect(Ecode, &ui::ButtonEdit::buttonClicked, this, [this] { EcodeButtonClick(); });
    left->addRow(LLigne, LNumLigne);
    left->addRow(LTitreCaption, LTitre);
    left->addRow(LArtistesCaption, LArtistes);
    left->addRow(LAlbum, LRelease);
    right->addRow(LLabelCaption, lLabel);
    auto *isrc = new QHBoxLayout;
    isrc->addWidget(LISRC);
    auto *bIsrc = new QPushButton(BIsrc);
    bIsrc->setObjectName(QStringLiteral("BISRC"));
    isrc->addWidget(bIsrc);
    isrc->addStretch(1);
    right->addRow(LIsrcCaption, isrc);
    right->addRow(LUpcCaption, LUpc);
    auto *code = new QHBoxLayout;
    code->addWidget(LCodeType);
    code->addWidget(Ecode, 1);
    right->addRow(LCode, code);
    top->addLayout(left, 1);
    top->addLayout(right, 1);
    v->addLayout(top);

    // Read once per dialog, so a title added elsewhere while it is open does not appear. The LEFT
    // JOIN keeps titles that have no label, and COALESCE gives a missing ISRC as empty text
    // instead of null. The number breaks ties between titles of the same name, which keeps their
    // order stable.
    m_source = new grid::ResultRowSource(
        connection.exec(QStringLiteral(
            "SELECT t.idtitre, t.nom, t.interprete, t.projet, COALESCE(t.isrc,'') AS isrc, "
            "t.version, l.name AS labelname, t.upc FROM titres t LEFT JOIN public.labels l ON "
            "l.idlabel = t.idlabel ORDER BY UPPER(t.nom), t.idtitre")),
        this);
    m_grid = new grid::DataGrid;
    m_grid->setObjectName(QStringLiteral("vTitres"));
    grid::GridView &view = m_grid->view();
    view.setKeyField(QStringLiteral("idtitre"));
    m_grid->setSource(m_source);
    // No column is added by hand here, so these lookups by field name come after setSource. The
    // field names must match the names and aliases in the SELECT, such as labelname for l.name.
    const std::pair<const char16_t *, const ResourceString *> captions[] = {
        {u"idtitre", &ColNumero},  {u"nom", &ColNom},   {u"interprete", &ColInterprete},
        {u"projet", &ColProjet},   {u"isrc", &ColIsrc}, {u"version", &ColVersion},
        {u"labelname", &ColLabel}, {u"upc", &ColUpc}};
    for (const auto &[field, caption] : captions)
        view.setColumnCaption(view.columnIndex(field), *caption);
    // The number, version and label compare for equality; the others contain.
    for (const char16_t *field : {u"idtitre", u"version", u"labelname"})
        view.columnRef(view.columnIndex(field)).filterOperator = grid::FilterOperator::Equal;
    view.setColumnWidth(view.columnIndex(u"idtitre"), 60);
    view.setColumnWidth(view.columnIndex(u"nom"), 240);
    view.setColumnWidth(view.columnIndex(u"interprete"), 170);
    view.setColumnWidth(view.columnIndex(u"isrc"), 120);
    // Matches the UPPER(t.nom) order of the query: capitals make no difference to the user's
    // search either.
    view.setCaseSensitive(false);
    view.setSort({{QStringLiteral("nom"), Qt::AscendingOrder}});
    m_grid->setFilterRowVisible(true);
    // No pause between typing a filter and applying it; the rows are already in memory.
    m_grid->setFilterDelay(0);
    m_grid->setIncrementalSearch(true);
    m_grid->setEditable(false);
    m_grid->setNavigatorVisible(false);
    m_grid->setColumnsFillWidth(true);
    m_grid->setToolTip(FilterHint);
    v->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(BOk);
    ok->setObjectName(QStringLiteral("BOk"));
    // Enter therefore takes the focused title, which setQuestion has already moved to the closest
    // name.
    ok->setDefault(true);
    auto *create = new QPushButton(BCreate);
    create->setObjectName(QStringLiteral("BCreerTitre"));
    auto *skip = new QPushButton(BSkip);
    skip->setObjectName(QStringLiteral("BSkip"));
    auto *cancel = new QPushButton(BCancel);
    cancel->setObjectName(QStringLiteral("cxButton2"));
    buttons->addWidget(create);
    buttons->addStretch(1);
    for (QPushButton *b : {ok, skip, cancel})
        buttons->addWidget(b);
    v->addLayout(buttons);

    connect(bIsrc, &QPushButton::clicked, this, &TFAskIdentifieTitre::BISRCClick);
    // With no title focused the click does nothing and the dialog stays open, so an Ok answer
    // implies that a title was focused at that moment.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (focusedTitle() < 0)
            return;
        m_answer = IdentificationAsker::Answer::Ok;
        accept();
    });
    // Needs no focused title. Ok, Create and Skip all end in accept(), so the dialog's result code
    // cannot tell them apart; the caller has to read answer(). The answer is stored before
    // accept() so that it is in place when the finished signal goes out.
    connect(create, &QPushButton::clicked, this, [this] {
        m_answer = IdentificationAsker::Answer::Create;
        accept();
    });
    connect(skip, &QPushButton::clicked, this, [this] {
        m_answer = IdentificationAsker::Answer::Skip;
        accept();
    });
    // "Annuler" and the Escape key stop the matching.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // A setting never saved gives an invalid size, so the first opening falls back to 1000 by 640.
    const QSize size = settings.value(QStringLiteral("TFAskIdentifieTitre/Size")).toSize();
    resize(size.isValid() ? size : QSize(1000, 640));
    // finished comes after accept() and reject() alike, so the size is kept whichever way the
    // dialog ends.
    connect(this, &QDialog::finished, this, [this] {
        QSettings s(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        s.setValue(QStringLiteral("TFAskIdentifieTitre/Size"), this->size());
    });
}

// Replaces the text of every field, so nothing of an earlier question stays on screen. The focus
// is moved last, as a suggestion only: the user can still choose another row.
void TFAskIdentifieTitre::setQuestion(const IdentificationAsker::TitleQuestion &q)
{
    LNumLigne->setText(q.progress);
    LTitre->setText(q.title);
    LArtistes->setText(q.artists);
    LRelease->setText(q.release);
    lLabel->setText(q.label);
    LISRC->setText(q.isrc);
    LUpc->setText(q.upc);
    LCodeType->setText(q.codeType);
    Ecode->setText(q.code);
    // The comparison is exact, capitals included.
    const bool soundcloud = q.codeType == QLatin1String("SCLOUDID");
    Ecode->buttonAction(0)->setVisible(soundcloud);
    // Visible and enabled are separate: a "SCLOUDID" code such as 12a4 shows the button greyed
    // out, because soundcloudUrl gives no address for it, while 1234 makes it clickable.
    Ecode->buttonAction(0)->setEnabled(soundcloud && !soundcloudUrl(q.code).isEmpty());
    focusLongestPrefix(*m_grid, u"nom", q.title, PrefixLength);
}

// The grid's focused row serves directly as the row of the loaded result, where the title's number
// is read by column name. The value can change until the dialog closes, as it follows the focus
// and is not stored by Ok.
int TFAskIdentifieTitre::focusedTitle() const
{
    const int row = m_grid->focusedRow();
    if (row < 0)
        return -1;
    return m_source->result().toInt(row, m_source->result().columnIndex(u"idtitre"));
}

// Narrows the list to the titles whose ISRC equals the one in the question. Filters typed earlier
// are cleared first; otherwise a name filter left in place could hide the very title being looked
// for.
void TFAskIdentifieTitre::BISRCClick()
{
    m_grid->view().clearFilter();
    m_grid->view().setColumnFilter(QStringLiteral("isrc"), grid::FilterOperator::Equal,
                                   LISRC->text());
    m_grid->view().setFilterActive(true);
}

QUrl TFAskIdentifieTitre::soundcloudUrl(const QString &code)
{
    // Only a number reaches the address.
    const QString id = code.trimmed();
    // Blanks around the code are tolerated: " 1234 " becomes 1234 and passes. An empty code, one
    // of 21 digits or one such as 12-34 gives an empty address. The range '0' to '9' is tested by
    // hand because QChar::isDigit also accepts the digits of other scripts.
    if (id.isEmpty() || id.size() > 20 ||
        !std::all_of(id.begin(), id.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return {};
    // The track's address is itself the value of a query parameter, hence its encoded colon. The
    // digits appended need no encoding.
    return QUrl(QStringLiteral("https://w.soundcloud.com/player/?url=https%3A//api.soundcloud.com/"
                               "tracks/") +
                id);
}

// Reads the action's own flag, which setQuestion sets, so the result does not depend on the dialog
// being on screen.
bool TFAskIdentifieTitre::isSoundcloudShown() const
{
    return Ecode->buttonAction(0)->isVisible();
}

// Repeats the checks behind the button's state because the method is public and can be called
// without a click. An emptied openUrl is skipped too, since calling an empty std::function throws.
void TFAskIdentifieTitre::EcodeButtonClick()
{
    const QUrl url = soundcloudUrl(Ecode->text());
    if (!url.isEmpty() && isSoundcloudShown() && openUrl)
        openUrl(url);
}
