/*
 * Holds three datasets on one connection: the editable import rules and two lookup lists,
 * distributors and distributor types. The rules are read through joins that add the two names, but
 * are written back to the rules table alone. A post triggers a fresh read, so the joined names
 * follow the keys just saved. open() must run before a rule is inserted or edited.
 */
#include "catalogue/reglescontroller.h"

#include "platform/db/connection.h"
#include "platform/ui/languagemanager.h"

namespace {

#define RS(item, french) const ui::ResourceString item("@FRegles." #item, french)
RS(Target_Global, "Global");
RS(Target_Contract, "Contrat");
#undef RS

} // namespace

ReglesController::ReglesController(db::Connection &connection)
    : m_connection(connection)
    , m_rules(connection)
    , m_distributeurs(connection)
    , m_types(connection)
{
    // The LEFT JOINs keep a rule that has no distributor or no type; its joined name is then NULL.
    m_rules.setSql(QStringLiteral(
        "SELECT r.*, d.nom AS nomdistributeur, td.libelle AS nomtypedistributeur FROM rules r "
        "LEFT JOIN distributeurs d ON d.iddistributeur=r.iddistributeur "
        "LEFT JOIN typesdistributeurs td ON td.idtypedistributeur=r.idtypedistributeur "
        "ORDER BY r.idrule"));
    m_rules.setUpdateTable(QStringLiteral("rules"), {QStringLiteral("idrule")});
    // These two come from the joined tables and are not columns of rules, so they must stay out of
    // its updates.
    m_rules.setReadOnlyFields(
        {QStringLiteral("nomdistributeur"), QStringLiteral("nomtypedistributeur")});
    // The names of the chosen distributor and type come back with the next read.
    QObject::connect(&m_rules, &db::Dataset::posted, &m_rules, [this] { m_rules.refresh(); });
    m_distributeurs.setSql(
        QStringLiteral("SELECT iddistributeur, nom FROM distributeurs ORDER BY nom"));
    m_distributeurs.setKeyFields({QStringLiteral("iddistributeur")});
    m_types.setSql(QStringLiteral(
        "SELECT idtypedistributeur, libelle FROM typesdistributeurs ORDER BY libelle"));
    m_types.setKeyFields({QStringLiteral("idtypedistributeur")});
}

void ReglesController::open()
{
    m_distributeurs.open();
    m_types.open();
    m_rules.open();
}

void ReglesController::insertRule()
{
    // The number is drawn before the row is started, so a failing query leaves no half-made row. A
    // number drawn for a row that is later cancelled is not reused, which leaves a gap.
    const db::Result next =
        m_connection.exec(QStringLiteral("SELECT nextval('rules_idrule_seq'::regclass)"));
    m_rules.insert();
    m_rules.setValue(u"idrule", Variant(next.toInt(0, 0)));
}

QList<QPair<QString, QString>> ReglesController::targetTypes()
{
    // The captions are resolved at the time of the call, so a list already filled keeps its old
    // language until it is asked for again.
    return {{QStringLiteral("G"), Target_Global.text()},
            {QStringLiteral("C"), Target_Contract.text()}};
}

QStringList ReglesController::salesFields()
{
    return {QStringLiteral("CodeClient"), QStringLiteral("idTypeDistributeur")};
}
