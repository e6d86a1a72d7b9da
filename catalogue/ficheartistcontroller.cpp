/*
 * Ties one artist dataset to the shared record-sheet controller, which handles posting, cancelling
 * and the closing question. open() must come first, as it binds the key and opens the dataset.
 * save() goes through the controller and so reaches the poster set in the constructor.
 */
#include "catalogue/ficheartistcontroller.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <exception>

namespace {

// The constant's name is part of its resource key.
#define RS(item, french) const ui::ResourceString item("@FFicheAD." #item, french)
RS(Ask_Save, "Voulez-vous enregistrer les modifications apportées à cette fiche artiste ?");
RS(Caption, "Fiche artiste");
#undef RS

} // namespace

FicheArtistController::FicheArtistController(db::Connection &connection, Notifier &notifier,
                                             QObject *parent)
    : QObject(parent)
    , m_notifier(notifier)
    , m_ad(connection)
    , m_sheet(notifier)
{
    m_ad.setSql(QStringLiteral("SELECT *\nFROM artists\nWHERE idad=:idad"));
    m_ad.setUpdateTable(QStringLiteral("artists"), {QStringLiteral("idad")});
    m_sheet.setPostOrder({&m_ad});
    m_sheet.setCancelOrder({&m_ad});
    m_sheet.setClosingQuestions({{&m_ad, 0, true, Ask_Save}});
    m_sheet.setPoster(&m_ad, [this] {
        // The state is read first because posting ends the insert. The new key is then bound in
        // place of the one given to open(), so that a later refresh finds the created artist.
        const bool inserting = m_ad.state() == db::Dataset::State::Insert;
        m_ad.post();
        if (inserting)
            m_ad.bind(QStringLiteral("idad"), m_ad.value(u"idad").toInt());
    });
}

void FicheArtistController::open(int idad)
{
    m_ad.bind(QStringLiteral("idad"), idad);
    m_ad.open();
}

QString FicheArtistController::caption() const
{
    return Caption;
}

bool FicheArtistController::save()
{
    try {
        m_sheet.postAll();
    } catch (const std::exception &e) {
        // The failure is shown here and turned into false, so no exception reaches the caller.
        m_notifier.showError(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}
