/*
 * Carries out the rules of a catalogue list window from its spec: which template is current,
 * whether a delete is confirmed, and the deletes and copies themselves. The window is expected to
 * load the template name, resolve it with findTemplate, and ask confirmDelete before deleteKeys,
 * which does not ask again. Changes of several statements share one transaction, so a failure half
 * way leaves no partial result. Database errors in the deletes, and in the copies written here,
 * are caught and shown, and the caller sees false or an empty optional.
 */
#include "catalogue/cataloguelistcontroller.h"

#include "catalogue/clonecontrat.h"
#include "catalogue/listquerybuilder.h"

#include "core/codetable.h"
#include "core/userconfig.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

// The name used when nothing is stored, and the last one findTemplate tries.
const QString defaultTemplate = QStringLiteral("default");

} // namespace

CatalogueListController::CatalogueListController(const CatalogueListSpec &spec,
                                                 db::Connection &connection, Notifier &notifier)
    : m_spec(spec)
    , m_connection(connection)
    , m_notifier(notifier)
{
}

// The setting is kept per window: component "FListeTitres" reads "FListeTitres\ActiveTemplate".
// The name is not checked against the database here; findTemplate does that.
void CatalogueListController::loadTemplateName()
{
    const QString stored =
        ReadUserConfigString(m_spec.componentName + QStringLiteral("\\ActiveTemplate"));
    m_template = stored.isEmpty() ? defaultTemplate : stored;
}

void CatalogueListController::storeTemplateName() const
{
    WriteUserConfigString(m_spec.componentName + QStringLiteral("\\ActiveTemplate"), m_template);
}

// Names are matched within the window's own table, so "default" can exist once for titles and
// again for supports without the two being confused.
int CatalogueListController::templateId(const QString &name) const
{
    db::Query query("SELECT idlisttemplate FROM listtemplates WHERE name=:templatename "
                    "AND maintable=:maintable ");
    query.bind(QStringLiteral("templatename"), name);
    query.bind(QStringLiteral("maintable"), m_spec.templateTable);
    const db::Result result = m_connection.exec(query);
    return result.rowCount() > 0 ? result.toInt(0, 0) : -1;
}

int CatalogueListController::findTemplate()
{
    const int id = templateId(m_template);
    if (id >= 0)
        return id;
    // The fallback changes the name in memory; the stored setting keeps the old one until
    // storeTemplateName is called.
    m_template = defaultTemplate;
    return templateId(m_template);
}

QList<QPair<int, QString>> CatalogueListController::templates() const
{
    db::Query query("SELECT idlisttemplate,name FROM listtemplates WHERE maintable=:maintable "
                    "ORDER BY name");
    query.bind(QStringLiteral("maintable"), m_spec.templateTable);
    const db::Result result = m_connection.exec(query);
    QList<QPair<int, QString>> list;
    for (int row = 0; row < result.rowCount(); ++row)
        list.append({result.toInt(row, 0), result.text(row, 1)});
    return list;
}

bool CatalogueListController::confirmDelete() const
{
    const ConfirmResult answer =
        m_notifier.confirm(m_spec.deleteQuestion->text(), m_spec.deleteButtons, m_spec.deleteStyle);
    // With Yes and Cancel only Cancel refuses; with Yes and No only Yes deletes.
    if (m_spec.deleteButtons == ConfirmButtons::YesCancel)
        return answer != ConfirmResult::Cancel;
    return answer == ConfirmResult::Yes;
}

// Trimming removes line breaks and blanks around the text, which server messages may carry.
void CatalogueListController::showError(const QString &text) const
{
    m_notifier.showError(text.trimmed());
}

// Each statement receives the same whole key list, so the spec's order decides which table is
// emptied first. Success means the commit went through, not that any row matched.
bool CatalogueListController::deleteKeys(const QList<int> &keys)
{
    if (keys.isEmpty() || m_spec.deleteStatements.isEmpty())
        return false;
    bool deleted = false;
    try {
        db::Transaction transaction(m_connection);
        for (const QString &statement : m_spec.deleteStatements) {
            db::Query query(statement);
            query.bind(QStringLiteral("ids"), keys);
            m_connection.exec(query);
        }
        transaction.commit();
        // Set after the commit, so that a failing commit also reports false.
        deleted = true;
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
    }
    // Placed after the try block, when the transaction object is gone, so the recalculation is not
    // part of the delete. It handles its own error, and its failure does not change the value
    // returned.
    if (m_spec.kind == CatalogueListSpec::Kind::Titles)
        recalculateCastings();
    return deleted;
}

// to_regclass gives NULL for an unknown table instead of raising an error. That matters inside a
// transaction, where PostgreSQL refuses further statements after an error.
bool CatalogueListController::tableExists(const QString &qualifiedName) const
{
    db::Query query("SELECT to_regclass(:name) IS NOT NULL");
    query.bind(QStringLiteral("name"), qualifiedName);
    return m_connection.exec(query).toBool(0, 0);
}

// Links go before the entry they refer to. A key that matches no row still returns true, as the
// statements then simply delete nothing.
bool CatalogueListController::deleteDirectoryEntry(int idannuaire)
{
    if (idannuaire < 0)
        return false;
    try {
        db::Transaction transaction(m_connection);
        for (const char *links : {"public.liensacteursannuaire", "public.liensbenefsannuaire"}) {
            const QString table = QString::fromLatin1(links);
            if (!tableExists(table))
                continue;
            db::Query query(QStringLiteral("DELETE FROM ") + table +
                            QStringLiteral(" WHERE idannuaire=:id"));
            query.bind(QStringLiteral("id"), idannuaire);
            m_connection.exec(query);
        }
        db::Query query("DELETE FROM public.annuaire WHERE idannuaire=:id");
        query.bind(QStringLiteral("id"), idannuaire);
        m_connection.exec(query);
        transaction.commit();
        return true;
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
}

// The key is left out of the column list, so the database assigns a new one and RETURNING hands it
// back. A title "Aube" becomes "Aube (copie)"; a NULL name stays NULL, since || with NULL gives
// NULL.
std::optional<int> CatalogueListController::duplicateTitle(int idtitre)
{
    if (idtitre < 0)
        return std::nullopt;
    try {
        db::Transaction transaction(m_connection);
        db::Query copy("INSERT INTO titres "
                       "(nom,notes,interprete,minutage,projet,idprojet,version,label,idlabel) "
                       "SELECT nom||' (copie)',notes,interprete,minutage,projet,idprojet,version,"
                       "label,idlabel FROM titres WHERE idtitre=:idtitre RETURNING idtitre ");
        copy.bind(QStringLiteral("idtitre"), idtitre);
        const db::Result result = m_connection.exec(copy);
        // No such title: the return leaves the transaction uncommitted, with nothing inserted.
        if (result.rowCount() == 0)
            return std::nullopt;
        const int newId = result.toInt(0, 0);
        // The new key is selected as a constant beside each link of the source, so a title with
        // three contracts gives three new rows with the same ratios.
        db::Query links("INSERT INTO titrecontrat (idtitre,idcontrat,ratio) "
                        "SELECT :newid,idcontrat,ratio FROM titrecontrat WHERE idtitre=:idtitre");
        links.bind(QStringLiteral("newid"), newId);
        links.bind(QStringLiteral("idtitre"), idtitre);
        m_connection.exec(links);
        transaction.commit();
        return newId;
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return std::nullopt;
    }
}

// The #= operator of hstore replaces one field of the whole row, and (x).* spreads it into columns
// again. Entry 12 with 40 as next sequence value is inserted as 40, otherwise identical. No column
// is named, so columns added to the table later are copied too. One statement needs no explicit
// transaction.
std::optional<int> CatalogueListController::duplicateDirectoryEntry(int idannuaire)
{
    if (idannuaire < 0)
        return std::nullopt;
    try {
        db::Query copy("INSERT INTO public.annuaire SELECT (x).* FROM ( "
                       "SELECT t #= hstore('idannuaire', "
                       "nextval(pg_get_serial_sequence('public.annuaire','idannuaire'))::TEXT) "
                       "AS x FROM public.annuaire t WHERE idannuaire = :id ) sub "
                       "RETURNING idannuaire ");
        copy.bind(QStringLiteral("id"), idannuaire);
        const db::Result result = m_connection.exec(copy);
        if (result.rowCount() == 0)
            return std::nullopt;
        return result.toInt(0, 0);
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return std::nullopt;
    }
}

// Works like duplicateDirectoryEntry with a second replacement: date_saisie is set to NULL. As the
// NULL is inserted explicitly, a default on that column would not apply.
std::optional<int> CatalogueListController::duplicateSale(int idvente)
{
    if (idvente < 0)
        return std::nullopt;
    try {
        db::Query copy("INSERT INTO ventes SELECT (subalias).* FROM ( "
                       "SELECT t #= hstore('idvente', "
                       "nextval(pg_get_serial_sequence('ventes','idvente'))::TEXT) "
                       "#= hstore('date_saisie', NULL) AS subalias "
                       "FROM ventes t WHERE idvente=:idvente ) sub RETURNING idvente ");
        copy.bind(QStringLiteral("idvente"), idvente);
        const db::Result result = m_connection.exec(copy);
        if (result.rowCount() == 0)
            return std::nullopt;
        return result.toInt(0, 0);
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return std::nullopt;
    }
}

// Nothing is caught here, so an exception from CloneContrat would reach the caller.
std::optional<int> CatalogueListController::duplicateContract(int idcontrat)
{
    if (idcontrat < 0)
        return std::nullopt;
    return CloneContrat(m_connection, idcontrat, m_notifier);
}

bool CatalogueListController::recalculateCastings()
{
    try {
        CodeTable(m_connection, m_notifier).RecalculCastings(0);
        return true;
    } catch (const db::DbError &error) {
        showError(error.serverText().isEmpty() ? error.message() : error.serverText());
        return false;
    }
}

// The condition uses the alias "a", so the query being built must give that alias to the table
// holding ensommeil. Other kinds of list are left unfiltered.
void CatalogueListController::addFilter(ListQueryBuilder &builder) const
{
    if (m_spec.kind == CatalogueListSpec::Kind::Artists && !m_showDormant)
        builder.AddWhere(QStringLiteral("NOT a.ensommeil"));
}
