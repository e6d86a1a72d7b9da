/*
 * Drives the sheet through one master dataset, the directory entry, and two link datasets that
 * follow its key. open() binds the key to all three and opens the links only as the program's
 * flags allow; edits then wait in the entry until enregistrer() posts them or annuler() drops
 * them, except the two flags, which setFlag() posts at once. The dataset's state alone decides
 * whether something is pending, and so what the buttons and the closing question do. Failures in
 * posting or deleting are shown and returned as false.
 */
#include "catalogue/ficheannuairecontroller.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/connection.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// Each constant's name becomes the end of its resource key, so renaming one changes the key.
#define RS(item, french) const ui::ResourceString item("@FFicheAnnuaire." #item, french)
RS(Ask_Save, "Voulez-vous enregistrer cette fiche annuaire ?");
RS(Ask_DetachActeur, "Détacher l'acteur sélectionné de cette fiche annuaire ?");
RS(Caption_New, "Nouvelle fiche annuaire");
RS(Caption_Entry, "Fiche annuaire %1");
#undef RS

// Field pair that ties each link dataset to the entry: both sides carry the same name, idannuaire.
const QList<QPair<QString, QString>> EntryLink{{QStringLiteral("idannuaire"),
                                                QStringLiteral("idannuaire")}};

} // namespace

FicheAnnuaireController::FicheAnnuaireController(db::Connection &connection, Notifier &notifier,
                                                 bool isBrondel, bool isMirvo, bool isPemtic,
                                                 QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_notifier(notifier)
    , m_isBrondel(isBrondel)
    , m_isMirvo(isMirvo)
    , m_isPemtic(isPemtic)
    , m_annuaire(connection)
    , m_acteurs(connection)
    , m_beneficiaires(connection)
{
    Q_UNUSED(m_isPemtic);
    m_annuaire.setSql(
        QStringLiteral("SELECT *\nFROM public.annuaire\nWHERE idannuaire=:idannuaire"));
    m_annuaire.setUpdateTable(QStringLiteral("annuaire"), {QStringLiteral("idannuaire")},
                              QStringLiteral("public"));

    // The actors' table belongs to another program of the directory; read only when that
    // program's flag says so.
    m_acteurs.setSql(QStringLiteral("SELECT laa.*, a.nom\nFROM liensacteursannuaire laa\n"
                                    "JOIN ad a ON a.idad=laa.idacteur\n"
                                    "WHERE idannuaire=:idannuaire"));
    m_acteurs.setUpdateTable(QStringLiteral("liensacteursannuaire"),
                             {QStringLiteral("idlienacteurannuaire")}, QStringLiteral("public"));
    // `nom` comes from the joined table and is no column of liensacteursannuaire, so it must stay
    // out of what is written back.
    m_acteurs.setReadOnlyFields({QStringLiteral("nom")});
    m_acteurs.setMaster(&m_annuaire, EntryLink);

    m_beneficiaires.setSql(QStringLiteral(
        "SELECT lba.*, b.nom\nFROM liensbenefsannuaire lba\n"
        "JOIN beneficiaires b ON b.idbeneficiaire=lba.idbeneficiaire\n"
        "WHERE idannuaire=:idannuaire"));
    // Key fields without an update table: these links are read here for display, not written.
    m_beneficiaires.setKeyFields({QStringLiteral("idlienbenefannuaire")});
    m_beneficiaires.setMaster(&m_annuaire, EntryLink);
}

void FicheAnnuaireController::open(int idannuaire)
{
    // All three are bound, even those the flags leave closed, so that opening one later finds the
    // right entry. The master opens before its details.
    for (db::Dataset *dataset : {&m_annuaire, &m_acteurs, &m_beneficiaires})
        dataset->bind(QStringLiteral("idannuaire"), idannuaire);
    m_annuaire.open();
    if (m_isBrondel)
        m_acteurs.open();
    if (m_isMirvo)
        m_beneficiaires.open();
}

int FicheAnnuaireController::idannuaire() const
{
    // Gives -1 for a closed dataset, no current row or a key not yet filled, so callers can test
    // for "no saved entry" with a single comparison.
    if (!m_annuaire.isOpen() || m_annuaire.currentRow() < 0)
        return -1;
    const Variant id = m_annuaire.value(u"idannuaire");
    return id.isNullOrEmpty() ? -1 : id.toInt();
}

QString FicheAnnuaireController::caption() const
{
    // The title of a new entry stays generic until it has a key; afterwards it follows fullname as
    // currently held, edits included.
    if (idannuaire() < 0)
        return Caption_New;
    return QString(Caption_Entry).arg(SheetDrop::text(m_annuaire.value(u"fullname")));
}

bool FicheAnnuaireController::validationVisible() const
{
    return m_annuaire.state() == db::Dataset::State::Edit ||
           m_annuaire.state() == db::Dataset::State::Insert;
}

bool FicheAnnuaireController::flag(QStringView field) const
{
    if (!m_annuaire.isOpen() || m_annuaire.currentRow() < 0)
        return false;
    // A null counts as false. An entry whose iscompany was never filled is therefore shown as a
    // natural person.
    const Variant value = m_annuaire.value(field);
    return !value.isNullOrEmpty() && value.toBool();
}

// Returns false so that a handler can show the error and fail in one statement.
bool FicheAnnuaireController::report(const std::exception &error)
{
    m_notifier.showError(QString::fromUtf8(error.what()));
    return false;
}

bool FicheAnnuaireController::setFlag(const QString &field, bool value)
{
    if (!m_annuaire.isOpen() || m_annuaire.currentRow() < 0)
        return false;
    try {
        // An entry already being edited or inserted is left in that state, and the post below then
        // writes its other pending changes along with the flag.
        if (m_annuaire.state() == db::Dataset::State::Browse)
            m_annuaire.edit();
        m_annuaire.setValue(field, Variant(value));
        m_annuaire.post();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

QString FicheAnnuaireController::ibanToStore(const QString &typed)
{
    QString iban;
    // Every kind of space is dropped and letters are raised: "fr76 1234 5678" gives
    // "FR7612345678". A text of blanks gives an empty string.
    for (QChar c : typed) {
        if (!c.isSpace())
            iban.append(c.toUpper());
    }
    return iban;
}

void FicheAnnuaireController::setIban(const QString &typed)
{
    if (!m_annuaire.isOpen() || m_annuaire.currentRow() < 0)
        return;
    const QString iban = ibanToStore(typed);
    // Leaving the field unchanged must not put the entry into edit, or the buttons and the closing
    // question would appear for nothing.
    if (SheetDrop::text(m_annuaire.value(u"iban")) == iban)
        return;
    if (m_annuaire.state() == db::Dataset::State::Browse)
        m_annuaire.edit();
    // An emptied field is stored as null, not as an empty text. The change stays pending until
    // enregistrer().
    m_annuaire.setValue(u"iban", iban.isEmpty() ? Variant() : Variant(iban));
}

bool FicheAnnuaireController::enregistrer()
{
    // With nothing pending there is nothing to fail, hence true.
    if (!validationVisible())
        return true;
    try {
        // Read before the post, which takes the dataset out of the insert state.
        const bool inserting = m_annuaire.state() == db::Dataset::State::Insert;
        m_annuaire.post();
        if (inserting) {
            // The datasets were opened on the key given to open(), -1 for a new entry. Without the
            // new key the refresh would look for that old one and lose the entry just created.
            const int id = idannuaire();
            for (db::Dataset *dataset : {&m_annuaire, &m_acteurs, &m_beneficiaires})
                dataset->bind(QStringLiteral("idannuaire"), id);
            m_annuaire.refresh();
        }
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}

void FicheAnnuaireController::annuler()
{
    if (validationVisible())
        m_annuaire.cancel();
}

bool FicheAnnuaireController::confirmClose()
{
    if (!validationVisible())
        return true;
    switch (m_notifier.confirm(Ask_Save, ConfirmButtons::YesNoCancel, ConfirmStyle::Warning)) {
    case ConfirmResult::Yes:
        // The window closes only if the save succeeds; after a failure the entry stays on screen
        // to be corrected.
        return enregistrer();
    case ConfirmResult::No:
        annuler();
        return true;
    case ConfirmResult::Cancel:
        // Cancel touches nothing: the edit stays pending and the window stays open.
        break;
    }
    return false;
}

bool FicheAnnuaireController::deleteActeur()
{
    if (!m_acteurs.isOpen() || m_acteurs.currentRow() < 0)
        return false;
    if (m_notifier.confirm(Ask_DetachActeur, ConfirmButtons::YesCancel, ConfirmStyle::Warning,
                           QStringLiteral(" ")) != ConfirmResult::Yes)
        return false;
    try {
        // Removes the row of liensacteursannuaire alone; the actor itself is kept.
        m_acteurs.remove();
    } catch (const std::exception &e) {
        return report(e);
    }
    return true;
}
