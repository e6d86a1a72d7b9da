#pragma once

#include "importers/matchloop.h"
#include "importers/salesmatching.h"

#include <QWidget>

#include <memory>

class IdentificationAsker;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// "Match sales": matching one batch's lines to territories, supports and titles. A thin view
// over SalesMatching, SupportMatcher and TitleMatcher; the loops ask through an
// IdentificationAsker (the dialogs unless a test hands its own).
class TFMatchSales : public QWidget
{
    Q_OBJECT

public:
    TFMatchSales(db::Connection &connection, int idImport, QWidget *parent = nullptr);
    ~TFMatchSales() override;

    SalesMatching &matching() { return m_matching; }
    void setAsker(IdentificationAsker *asker) { m_asker = asker; }
    bool isRunning() const { return m_running; }
    // Where the layout of the titles' list is kept.
    static QString layoutKey();

    QTabWidget *pages() const { return m_pages; }
    QTableWidget *vMatchTerritories() const { return m_territories; }
    // The proposal drop-down of a territory row.
    QComboBox *proposal(int row) const;
    QComboBox *cbForceTerritory() const { return m_force; }
    grid::DataGrid *gPrevReleasesMatch() const { return m_prevReleases; }
    grid::DataGrid *gPrevTitlesMatch() const { return m_prevTitles; }
    grid::DataGrid *gCreatedReleases() const { return m_createdReleases; }
    grid::DataGrid *gCreatedTitles() const { return m_createdTitles; }
    QLabel *lMatchesLeft() const { return m_matchesLeft; }
    QLabel *lReleasesMatchLeft() const { return m_releasesLeft; }
    QLabel *lTitlesMatchLeft() const { return m_titlesLeft; }
    QLabel *lTerritoriesMatchLeft() const { return m_territoriesLeft; }
    QProgressBar *pbReleases() const { return m_pbReleases; }

    void bGuessTerritoriesClick();
    void bForceTerritoriesClick();
    void bApplyTerritoriesMatchClick();
    void bReleasesMatchAutoClick();
    void BReleasesMatchAndCreateClick(bool manual);
    void bTitlesMatchAutoClick();
    void BTitlesMatchAndCreateClick(bool manual);
    // The Delete button of a list of matches made through the batch.
    void undoMatch(grid::DataGrid *grid);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    QWidget *buildTerritoriesPage();
    QWidget *buildMatchPage(bool titles);
    void showTerritories();
    void readProposals();
    void refreshCounters();
    void refreshLists();
    void refreshCreated(int page);
    void setRunning(bool running);
    // Runs a matching loop with the window's commands disabled and its progress on the bar.
    void runLoop(QProgressBar *bar, const std::function<void(const MatchLoop::Hooks &)> &loop);
    void guarded(const std::function<void()> &work);

    db::Connection &m_connection;
    SalesMatching m_matching;
    bool m_usable = false;
    std::unique_ptr<IdentificationAsker> m_dialogs;
    IdentificationAsker *m_asker = nullptr;
    bool m_running = false;
    bool m_stop = false;
    bool m_closeWhenDone = false;

    QLabel *m_caption = nullptr;
    QTabWidget *m_pages = nullptr;
    QTableWidget *m_territories = nullptr;
    QComboBox *m_force = nullptr;
    QWidget *m_forceGroup = nullptr;
    QLabel *m_territoriesLeft = nullptr;
    QLabel *m_releasesLeft = nullptr;
    QLabel *m_titlesLeft = nullptr;
    QLabel *m_matchesLeft = nullptr;
    QProgressBar *m_pbReleases = nullptr;
    QProgressBar *m_pbTitles = nullptr;
    grid::DataGrid *m_prevReleases = nullptr;
    grid::DataGrid *m_prevTitles = nullptr;
    grid::DataGrid *m_createdReleases = nullptr;
    grid::DataGrid *m_createdTitles = nullptr;
    grid::ResultRowSource *m_prevReleasesSource = nullptr;
    grid::ResultRowSource *m_prevTitlesSource = nullptr;
    grid::ResultRowSource *m_createdReleasesSource = nullptr;
    grid::ResultRowSource *m_createdTitlesSource = nullptr;
    QList<QPushButton *> m_commands;
};
