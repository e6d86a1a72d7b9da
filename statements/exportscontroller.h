#pragma once

#include "statements/debugeventrowsource.h"
#include "statements/tscpp_declaretitles.h"

#include "shared/tdebugeventlist.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace db {
class Connection;
}

// The state and rules of the exports window, without its widgets: the choices of format,
// issuing company and tag, the analysis that fills the table of events, and the export of the
// file the analysis prepared. The event list lives as long as the controller and is never
// emptied, so each analysis adds its events to those of the earlier ones.
//
// The export is allowed only after a successful analysis (every check passed and the user
// did not refuse to replace an existing file), and only until a choice changes.
class ExportsController : public QObject
{
    Q_OBJECT

public:
    struct Choice
    {
        int id = 0;
        QString name;
    };

    ExportsController(db::Connection &connection, TScpp_DeclareTitles::Settings settings,
                      TScpp_DeclareTitles::Clock clock = {}, TDebugEventList::Clock eventClock = {},
                      QObject *parent = nullptr);

    // Reads the companies and the tags. Database errors reach the caller.
    void loadLists();

    static QStringList formats() { return {QStringLiteral("SCPP")}; }
    const QList<Choice> &companies() const { return m_companies; }
    const QList<Choice> &tags() const { return m_tags; }

    // -1: nothing chosen.
    int formatIndex() const { return m_formatIndex; }
    int idsociete() const { return m_idsociete; }
    int idtag() const { return m_idtag; }
    void setFormatIndex(int index);
    void setIdsociete(int id);
    void setIdtag(int id);

    // When there is a single format, or a single company, it is chosen.
    void preselect();

    // Runs the analysis of the chosen tag for the chosen company ("Démarrer l'analyse"). A
    // missing choice is refused with its message; database errors are shown and end the run,
    // and so does an interruption, which leaves nothing to export.
    void startAnalysis();
    bool canExport() const { return m_exportReady; }
    // Why the export is not allowed now; empty when it is.
    QString exportUnavailableReason() const;
    // Saves the file prepared by the last analysis ("Exporter !"); file errors are shown.
    // True when the file was written.
    bool exportFile();

    // Told of the analysis's progress; false interrupts it (the window's "Interrompre").
    void setProgress(TScpp_DeclareTitles::Progress progress)
    {
        m_sdt.setProgress(std::move(progress));
    }

    DebugEventRowSource &vtDebug() { return m_vtDebug; }
    const TDebugEventList &debugEventList() const { return m_debugEventList; }
    TScpp_DeclareTitles &sdt() { return m_sdt; }

signals:
    // A choice, or whether the export is allowed, changed.
    void stateChanged();

private:
    void setExportReady(bool ready);

    db::Connection &m_connection;
    TScpp_DeclareTitles m_sdt;
    TDebugEventList m_debugEventList;
    DebugEventRowSource m_vtDebug;
    QList<Choice> m_companies;
    QList<Choice> m_tags;
    int m_formatIndex = -1;
    int m_idsociete = -1;
    int m_idtag = -1;
    bool m_exportReady = false;
};
