#pragma once

#include "catalogue/cataloguelistspec.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class ListQueryBuilder;
class Notifier;

namespace db {
class Connection;
}

// The state and rules of a catalogue list window, without widgets: the current template
// (stored per user, "default" when absent or unknown), the templates to choose from, the
// deletes and copies, the artists' filter and which commands a selection enables.
class CatalogueListController
{
public:
    CatalogueListController(const CatalogueListSpec &spec, db::Connection &connection,
                            Notifier &notifier);

    const CatalogueListSpec &spec() const { return m_spec; }
    db::Connection &connection() const { return m_connection; }

    // The stored template name, "default" when it is empty.
    void loadTemplateName();
    void storeTemplateName() const;
    QString templateName() const { return m_template; }
    void setTemplateName(const QString &name) { m_template = name; }
    // The key of the current template; an unknown name falls back to "default" (and becomes
    // the current name). -1 when not even "default" exists.
    int findTemplate();
    // The key of the template of that name among the window's, -1 when none.
    int templateId(const QString &name) const;
    // The window's templates (key, name), by name.
    QList<QPair<int, QString>> templates() const;

    // Asks the window's question; true when the answer deletes.
    bool confirmDelete() const;
    // Runs the delete statements for the keys in one transaction. An empty selection does
    // nothing (false). On an error everything is rolled back and the server's text shown.
    // The titles' castings are recomputed afterwards in either case.
    bool deleteKeys(const QList<int> &keys);

    // The directory entry and its links in the link tables that exist, in one transaction.
    bool deleteDirectoryEntry(int idannuaire);
    // A copy of the title with its contract links, in one transaction; the copy's key.
    std::optional<int> duplicateTitle(int idtitre);
    // A copy of the directory entry; the copy's key.
    std::optional<int> duplicateDirectoryEntry(int idannuaire);
    // A copy of the contract with its dependent rows; the copy's key.
    std::optional<int> duplicateContract(int idcontrat);
    // A copy of the sales line without its entry date; the copy's key.
    std::optional<int> duplicateSale(int idvente);
    // Recomputes the castings of every contract; false (the user told) on an error.
    bool recalculateCastings();

    // The artists' filter: dormant artists are hidden unless shown.
    bool showDormant() const { return m_showDormant; }
    void setShowDormant(bool show) { m_showDormant = show; }
    void addFilter(ListQueryBuilder &builder) const;

    // Which of the window's own commands the number of selected rows enables.
    bool openEnabled(int selected) const { return selected == 1; }
    bool duplicateEnabled(int selected) const { return selected == 1; }
    bool mergeEnabled(int selected) const { return selected >= 2; }

private:
    bool tableExists(const QString &qualifiedName) const;
    void showError(const QString &text) const;

    const CatalogueListSpec &m_spec;
    db::Connection &m_connection;
    Notifier &m_notifier;
    QString m_template = QStringLiteral("default");
    bool m_showDormant = false;
};
