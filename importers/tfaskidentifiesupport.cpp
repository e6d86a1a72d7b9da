/*
 * Lets the user tie a described release to a support picked from a searchable list. The
 * constructor builds the form and loads the supports once; setQuestion() then shows a release and
 * moves the focus to a likely row. Each closing button except the cancel one stores its answer
 * before accepting the dialog, and the two Ok buttons first record the codes through
 * SupportIdentification. Cancelling rejects the dialog and leaves the answer as it was.
 */
#include "importers/tfaskidentifiesupport.h"

#include "importers/prefixposition.h"
#include "importers/supportidentification.h"

#include "platform/db/connection.h"
#include "platform/db/result.h"
#include "platform/grid/datagrid.h"
#include "platform/grid/gridtreeview.h"
#include "platform/grid/gridview.h"
#include "platform/grid/resultrowsource.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

using ui::ResourceString;

const ResourceString Caption("@AskIdentifieSupport.Caption", "Identification du support");
const ResourceString LLigne("@AskIdentifieSupport.ENumLigne", "Ligne");
const ResourceString LTitre("@AskIdentifieSupport.ETitre", "Titre");
const ResourceString LArtistes("@AskIdentifieSupport.EArtistes", "Artiste(s)");
const ResourceString LLabel("@AskIdentifieSupport.ELabel", "Label");
const ResourceString LCode("@AskIdentifieSupport.ECode", "Code");
const ResourceString BUpc("@AskIdentifieSupport.cxButton1", "UPC");
const ResourceString BOk("@AskIdentifieSupport.BOk", "Ok");
const ResourceString BFill("@AskIdentifieSupport.bFillData", "Ok + Documenter");
const ResourceString BCreate("@AskIdentifieSupport.BCreerSupport", "Créer le support");
const ResourceString BSkip("@AskIdentifieSupport.BSkip", "Passer");
const ResourceString BCancel("@AskIdentifieSupport.cxButton2", "Annuler");
const ResourceString FilterHint("@AskIdentifieSupport.FilterHint",
                                "Définissez un filtre ici, utilisez l'* comme joker");
const ResourceString ColNom("@AskIdentifieSupport.ColNom", "Nom");
const ResourceString ColInterprete("@AskIdentifieSupport.ColInterprete", "Interprète");
const ResourceString ColType("@AskIdentifieSupport.ColType", "Type");
const ResourceString ColRef("@AskIdentifieSupport.ColRef", "Réf");
const ResourceString ColUpc("@AskIdentifieSupport.ColUpc", "UPC");
const ResourceString ColCategories("@AskIdentifieSupport.ColCategories", "Catégories");

// Created without a parent; the layout that receives the field gives it to the dialog, which then
// deletes it.
QLineEdit *readOnly()
{
    auto *e = new QLineEdit;
    e->setReadOnly(true);
    return e;
}

} // namespace

// The support list is queried here, so a support added while the dialog exists does not appear in
// it.
TFAskIdentifieSupport::TFAskIdentifieSupport(db::Connection &connection, int AIdImport,
                                             QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_idimport(AIdImport)
{
    setObjectName(QStringLiteral("TFAskIdentifieSupport"));
    setWindowTitle(Caption);
    auto *v = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    ENumLigne = readOnly();
    ETitre = readOnly();
    EArtistes = readOnly();
    ELabel = readOnly();
    ECodeType = readOnly();
    ECodeType->setMaximumWidth(120);
    ECode = readOnly();
    EEAN = readOnly();
    form->addRow(LLigne, ENumLigne);
    form->addRow(LTitre, ETitre);
    form->addRow(LArtistes, EArtistes);
    form->addRow(LLabel, ELabel);
    // Type and code share one row of the form; the stretch gives the spare width to the code.
    auto *code = new QHBoxLayout;
    code->addWidget(ECodeType);
    code->addWidget(ECode, 1);
    form->addRow(LCode, code);
    auto *upc = new QHBoxLayout;
    upc->addWidget(EEAN, 1);
    auto *bUpc = new QPushButton(BUpc);
    bUpc->setObjectName(QStringLiteral("cxButton1"));
    upc->addWidget(bUpc);
    form->addRow(ColUpc, upc);
    v->addLayout(form);

    // The categories are gathered in a subquery so that a support in several of them still takes
    // one row, and the text is cut to 200 characters. The LEFT JOIN keeps supports without a type.
    // The dialog is the source's parent and so owns it.
    m_source = new grid::ResultRowSource(
        connection.exec(QStringLiteral(
            "SELECT s.idsupport, s.nom, s.interprete, ts.nom AS typesupp, s.ref, s.codeean, "
            "LEFT((SELECT string_agg(cs.libelle, ',') FROM lienssupportscategories l "
            "JOIN categoriessupports cs ON cs.id_categoriesupport = l.idcategoriesupport "
            "WHERE l.idsupport = s.idsupport), 200) AS categories "
            "FROM supports s LEFT JOIN typessupports ts ON ts.idtypesupport = s.idtypesupport "
            "ORDER BY UPPER(s.nom)")),
        this);
    m_grid = new grid::DataGrid;
    m_grid->setObjectName(QStringLiteral("vSupports"));
    m_grid->view().setKeyField(QStringLiteral("idsupport"));
    m_grid->setSource(m_source);
    grid::GridView &view = m_grid->view();
    // Captions are attached by field name, so the order of the SELECT can change without mixing
    // them up. A renamed field has to be renamed here too.
    const std::pair<const char16_t *, const ResourceString *> captions[] = {
        {u"nom", &ColNom},  {u"interprete", &ColInterprete}, {u"typesupp", &ColType},
        {u"ref", &ColRef},  {u"codeean", &ColUpc},           {u"categories", &ColCategories}};
    for (const auto &[field, caption] : captions)
        view.setColumnCaption(view.columnIndex(field), *caption);
    // Hidden from the user but needed in the result: focusedSupport() reads the chosen number from
    // it.
    view.setColumnVisible(view.columnIndex(u"idsupport"), false);
    view.setColumnWidth(view.columnIndex(u"nom"), 260);
    view.setColumnWidth(view.columnIndex(u"interprete"), 180);
    view.setColumnWidth(view.columnIndex(u"codeean"), 130);
    // The user can type a name without minding capitals.
    view.setCaseSensitive(false);
    m_grid->setFilterRowVisible(true);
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
    // Enter acts as Ok, unless another button has the focus.
    ok->setDefault(true);
    auto *fill = new QPushButton(BFill);
    fill->setObjectName(QStringLiteral("bFillData"));
    auto *create = new QPushButton(BCreate);
    create->setObjectName(QStringLiteral("BCreerSupport"));
    auto *skip = new QPushButton(BSkip);
    skip->setObjectName(QStringLiteral("BSkip"));
    auto *cancel = new QPushButton(BCancel);
    cancel->setObjectName(QStringLiteral("cxButton2"));
    buttons->addWidget(create);
    buttons->addStretch(1);
    for (QPushButton *b : {ok, fill, skip, cancel})
        buttons->addWidget(b);
    v->addLayout(buttons);

    connect(bUpc, &QPushButton::clicked, this, &TFAskIdentifieSupport::cxButton1Click);
    // Both Ok buttons share one handler; the flag says whether the support's blank columns are
    // filled as well.
    connect(ok, &QPushButton::clicked, this, [this] { BOkClick(false); });
    connect(fill, &QPushButton::clicked, this, [this] { BOkClick(true); });
    // Only the answer is set: no row needs to be selected, and the dialog itself creates no
    // support.
    connect(create, &QPushButton::clicked, this, [this] {
        m_answer = IdentificationAsker::Answer::Create;
        accept();
    });
    // Accepts the dialog, unlike cancelling, so that passing over one release can be told apart
    // from stopping.
    connect(skip, &QPushButton::clicked, this, [this] {
        m_answer = IdentificationAsker::Answer::Skip;
        accept();
    });
    // "Annuler" and the Escape key stop the matching.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    QSettings settings(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
    // With nothing stored yet the value converts to an invalid size, and the dialog opens at 900
    // by 600.
    const QSize size = settings.value(QStringLiteral("TFAskIdentifieSupport/Size")).toSize();
    resize(size.isValid() ? size : QSize(900, 600));
    // finished() is emitted for accept and reject alike, so the size is kept however the dialog
    // closes. The settings are opened again because the object above is gone by then.
    connect(this, &QDialog::finished, this, [this] {
        QSettings s(QStringLiteral("Qorv"), QStringLiteral("Mirvo"));
        s.setValue(QStringLiteral("TFAskIdentifieSupport/Size"), this->size());
    });
}

// Keeps a copy of the question, because BOkClick() needs it later to record the codes.
void TFAskIdentifieSupport::setQuestion(const IdentificationAsker::SupportQuestion &q)
{
    m_question = q;
    // The import number given to the constructor replaces the one in the question, so the codes
    // are recorded under the dialog's import.
    m_question.idimport = m_idimport;
    ENumLigne->setText(q.progress);
    ETitre->setText(q.title);
    EArtistes->setText(q.artists);
    ELabel->setText(q.label);
    ECodeType->setText(q.codeType);
    ECode->setText(q.code);
    EEAN->setText(q.ean);
    // The focus on the support whose name shares the longest prefix with the release title.
    focusLongestPrefix(*m_grid, u"nom", q.title, 39);
}

// Gives -1 when no row has the focus. Otherwise the grid's focused row is used directly as a row
// of the result, and the number is read by column name.
int TFAskIdentifieSupport::focusedSupport() const
{
    const int row = m_grid->focusedRow();
    if (row < 0)
        return -1;
    return m_source->result().toInt(row, m_source->result().columnIndex(u"idsupport"));
}

void TFAskIdentifieSupport::cxButton1Click()
{
    // Filters set earlier are dropped first; combined with the UPC they could hide the very
    // support being looked for.
    m_grid->view().clearFilter();
    m_grid->view().setColumnFilter(QStringLiteral("codeean"), grid::FilterOperator::Equal,
                                   EEAN->text());
    m_grid->view().setFilterActive(true);
}

void TFAskIdentifieSupport::BOkClick(bool document)
{
    const int id = focusedSupport();
    // Without a focused row the click does nothing and the dialog stays open.
    if (id < 0)
        return;
    SupportIdentification identification(m_connection, Notifier::current());
    // Recording comes before the answer is set, so Ok is reported only once the codes, and the
    // blank columns if asked for, have been dealt with. The support's number is kept as the
    // dialog's result.
    m_resultat = identification.BOkClick(m_question, id, document);
    m_answer = IdentificationAsker::Answer::Ok;
    accept();
}
