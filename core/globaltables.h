#pragma once

#include "core/filterlist.h"
#include "core/translations.h"

#include "platform/db/dataset.h"

#include <QList>
#include <QString>

#include <functional>

class ConfigRow;
class Notifier;

namespace db {
class Connection;
}

// The shared lookup tables of the data module, all on the shared connection: the
// configuration row, the translations, projects, kinds and categories of supports, countries,
// distributors and their kinds, tags, labels and firms, the fixed genres of the collecting
// society's declaration, and the list of import filters.
class GlobalTables
{
public:
    struct Genre
    {
        int code = 0;
        QString libelle;
    };

    GlobalTables(db::Connection &connection, Notifier &notifier, ConfigRow &config);

    // Where the translations file and the program's filters are, and how to find the user's
    // folder (read when the filter list is rebuilt; empty when the user has none).
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    void setUserFolderReader(std::function<QString()> reader) { m_userFolder = std::move(reader); }
    void setProgressReceiver(std::function<void(const QString &)> receiver)
    {
        m_progress = std::move(receiver);
    }

    // Opens the tables in their order, merges the translations file and rebuilds the filter
    // list; errors reach the caller, and the tables opened before the error stay open.
    void OpenGlobalTables();
    // Closes them, then closes the connection and opens it again.
    void CloseGlobalTables();
    bool isOpen() const { return m_open; }

    // Rebuilds the filter list.
    void RefreshFilterList();

    Translations &qTranslations() { return m_translations; }
    FilterList &filters() { return m_filters; }
    db::Dataset &qProjets() { return m_projets; }
    db::Dataset &qTypesSupports() { return m_typesSupports; }
    db::Dataset &qPays() { return m_pays; }
    db::Dataset &qDistributeurs() { return m_distributeurs; }
    db::Dataset &qTypeDistributeur() { return m_typeDistributeur; }
    db::Dataset &qCategoriesSupports() { return m_categoriesSupports; }
    db::Dataset &qTags() { return m_tags; }
    db::Dataset &qLabels() { return m_labels; }
    db::Dataset &qSocietes() { return m_societes; }
    const QList<Genre> &vtSCPPGenres() const { return m_genres; }

    static QList<Genre> scppGenres();

private:
    void progress(const QString &line);

    db::Connection &m_connection;
    ConfigRow &m_config;
    Translations m_translations;
    FilterList m_filters;
    db::Dataset m_projets;
    db::Dataset m_typesSupports;
    db::Dataset m_pays;
    db::Dataset m_distributeurs;
    db::Dataset m_typeDistributeur;
    db::Dataset m_categoriesSupports;
    db::Dataset m_tags;
    db::Dataset m_labels;
    db::Dataset m_societes;
    QList<Genre> m_genres;
    bool m_open = false;
    QString m_programFolder;
    std::function<QString()> m_userFolder;
    std::function<void(const QString &)> m_progress;
};
