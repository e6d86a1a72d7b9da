/*
 * Holds the shared lookup datasets and opens and closes them as one set. The constructor only
 * gives them their queries; OpenGlobalTables then opens the configuration row, the translations
 * and the nine datasets, merges the translation files and lists the import filters, reporting
 * progress on the way. CloseGlobalTables closes the tables and restarts the connection. The
 * program folder must be set before opening, since translations and filters are both looked up
 * there.
 */
#include "core/globaltables.h"

#include "core/configrow.h"
#include "core/coretexts.h"

#include "platform/db/connection.h"

#include <QDir>

GlobalTables::GlobalTables(db::Connection &connection, Notifier &notifier, ConfigRow &config)
    : m_connection(connection)
    , m_config(config)
    , m_translations(connection, notifier)
    , m_filters(notifier)
    , m_projets(connection)
    , m_typesSupports(connection)
    , m_pays(connection)
    , m_distributeurs(connection)
    , m_typeDistributeur(connection)
    , m_categoriesSupports(connection)
    , m_tags(connection)
    , m_labels(connection)
    , m_societes(connection)
{
    // UPPER keeps the order independent of the case in which a name was typed.
    m_projets.setSql(QStringLiteral("SELECT idprojet, nom\nFROM projets\nORDER BY UPPER(nom)"));
    m_typesSupports.setSql(
        QStringLiteral("SELECT idtypesupport, nom\nFROM typessupports\nORDER BY UPPER(nom)"));
    m_pays.setSql(QStringLiteral("SELECT idpays, pays\nFROM pays\nORDER BY pays"));
    m_distributeurs.setSql(
        QStringLiteral("SELECT iddistributeur,nom\nFROM distributeurs\nORDER BY nom"));
    m_typeDistributeur.setSql(
        QStringLiteral("SELECT *\nFROM typesdistributeurs\nORDER BY libelle"));
    m_typeDistributeur.setUpdateTable(QStringLiteral("typesdistributeurs"),
                                      {QStringLiteral("idtypedistributeur")});
    m_categoriesSupports.setSql(QStringLiteral(
        "SELECT id_CategorieSupport,libelle\nFROM CategoriesSupports\nORDER BY libelle"));
    // The lower-case spelling names the same table as the query above: PostgreSQL folds unquoted
    // identifiers to lower case.
    m_categoriesSupports.setUpdateTable(QStringLiteral("categoriessupports"),
                                        {QStringLiteral("id_categoriesupport")});
    m_tags.setSql(QStringLiteral("SELECT *\nFROM tags\nORDER BY name"));
    m_labels.setSql(QStringLiteral("SELECT *\nFROM public.labels"));
    m_societes.setSql(QStringLiteral("SELECT idsociete,nom\nFROM societes\nORDER BY nom"));
}

QList<GlobalTables::Genre> GlobalTables::scppGenres()
{
    // The codes start at 2 and skip 8, so a code is not a position in the list: code 9 stands at
    // index 6. Look a genre up by its code.
    return {
        {2, QStringLiteral("Jazz / Blues")},
        {3, QStringLiteral("Classique")},
        {4, QStringLiteral("Livre disque")},
        {5, QStringLiteral("Récit")},
        {6, QStringLiteral("Musique du monde")},
        {7, QStringLiteral("Musique militaire")},
        {9, QStringLiteral("Illustration sonore")},
        {10, QStringLiteral("Lyrique")},
        {11, QStringLiteral("Hip-hop / RAP")},
        {12, QStringLiteral("Pop")},
        {13, QStringLiteral("Électronique")},
        {14, QStringLiteral("Alternative")},
        {15, QStringLiteral("Dance")},
        {16, QStringLiteral("Chanson française")},
        {17, QStringLiteral("Rock")},
        {18, QStringLiteral("R&B / Soul")},
        {19, QStringLiteral("Bande original (BOF)")},
        {20, QStringLiteral("Musique pour enfants")},
        {21, QStringLiteral("Livres audio")},
        {22, QStringLiteral("Sons de la nature")},
        {23, QStringLiteral("Musique religieuse")},
        {24, QStringLiteral("Chanson internationale")},
    };
}

void GlobalTables::progress(const QString &line)
{
    // The receiver is optional, and calling an empty std::function would throw.
    if (m_progress)
        m_progress(line);
}

void GlobalTables::OpenGlobalTables()
{
    progress(CoreTexts::OpeningGlobalTables);
    m_config.open();
    m_translations.open();
    for (db::Dataset *dataset :
         {&m_projets, &m_typesSupports, &m_pays, &m_distributeurs, &m_typeDistributeur,
          &m_categoriesSupports, &m_tags, &m_labels, &m_societes})
        dataset->open();
    m_genres = scppGenres();
    // Reached only when every table has opened. The steps below come after it, so an error while
    // merging translations or listing filters still leaves isOpen() true.
    m_open = true;
    progress(CoreTexts::LoadingTranslations);
    // The user's own file (written by "Create translations") first, then the program's.
    const QString userFolder = Translations::userFolder();
    // Comparing as QDir rather than as text recognises one folder under two spellings, such as a
    // path with "..", and so avoids merging the same file twice.
    if (!userFolder.isEmpty() && QDir(userFolder) != QDir(m_programFolder))
        m_translations.LoadTranslationsCsv(userFolder);
    m_translations.LoadTranslationsCsv(m_programFolder);
    progress(CoreTexts::LoadingImportFilters);
    RefreshFilterList();
}

void GlobalTables::RefreshFilterList()
{
    // The reader is called at each refresh, so a change of user folder is picked up without
    // reopening the tables. Without a reader the folder is empty and only the program's filters
    // are listed.
    m_filters.RefreshFilterList(m_programFolder, m_userFolder ? m_userFolder() : QString());
}

void GlobalTables::CloseGlobalTables()
{
    // m_categoriesSupports is not in this list; it is closed on its own further down. All the
    // datasets must be closed before the connection they share.
    for (db::Dataset *dataset : {&m_societes, &m_labels, &m_tags, &m_distributeurs,
                                 &m_typeDistributeur, &m_pays, &m_typesSupports, &m_projets})
        dataset->close();
    m_translations.close();
    m_config.close();
    m_categoriesSupports.close();
    m_genres.clear();
    // Cleared before the connection restarts, so if reopening it throws, isOpen() already answers
    // false.
    m_open = false;
    m_connection.close();
    m_connection.open();
}
