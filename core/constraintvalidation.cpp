/*
 * Counts the PostgreSQL constraints not yet validated, asks the user whether to try them now, and
 * runs one ALTER TABLE statement for each that belongs to a table. The numbers travel in a single
 * Outcome, filled in step by step and returned at every exit, so the caller can tell from it how
 * far the offer went. The same numbers are written into the question and into the closing report,
 * which adds advice when something failed.
 */
#include "core/constraintvalidation.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

namespace {

const ui::ResourceString AskUnvalidatedConstraint(
    "@Main.Ask_UnvalidatedConstraint",
    "%d contrainte(s) non validée(s).\r\nLes contraintes rendent votre base de données plus "
    "sûre, notamment en évitant les données fantôme. \r\nVoulez-vous tenter de valider ces "
    "contraintes maintenant (cela peut prendre quelques secondes à quelques minutes) ?");
// The three placeholders take toValidate, validated and failed in that order; a translation has to
// keep the order, since "%d" carries no number.
const ui::ResourceString MsgReportConstraintValidation(
    "@Main.Msg_ReportConstraintValidation",
    "%d contrainte(s) à valider\r\n%d validée(s)\r\n%d non validée(s)");
const ui::ResourceString MsgConstraintAdvice(
    "@Main.Msg_ConstraintValidationAdvice",
    "Pour identifier et corriger le(s) problème(s) qui empêche(nt) de valider toutes les "
    "contraintes, choisissez \"Utilitaires/Vérifier les contraintes de base de données\"");

// "%d" placeholders filled in order.
QString fillCounts(QString text, std::initializer_list<int> counts)
{
    for (int count : counts) {
        // The search restarts at the beginning each time, which works because the digits just
        // inserted never form a new "%d". With {5, 3, 2} the report reads 5 to validate, 3
        // validated, 2 not validated.
        const qsizetype at = text.indexOf(QLatin1String("%d"));
        // Surplus counts are dropped; surplus placeholders would stay in the text as they are.
        if (at < 0)
            break;
        text.replace(at, 2, QString::number(count));
    }
    return text;
}

} // namespace

ConstraintValidation::ConstraintValidation(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
{
}

ConstraintValidation::Outcome ConstraintValidation::OfferConstraintValidation()
{
    Outcome outcome;
    const db::Result count = m_connection.exec(
        QStringLiteral("SELECT COUNT(*) AS cnt FROM pg_constraint WHERE NOT convalidated"));
    outcome.toValidate = int(count.value(0, 0).toInt64());
    // With nothing to validate the user sees no message at all, and asked stays false.
    if (outcome.toValidate == 0)
        return outcome;
    outcome.asked = true;
    // Any answer but Yes returns with asked true and both result counts at 0, which sets a refusal
    // apart from having nothing to do.
    if (m_notifier.confirm(fillCounts(AskUnvalidatedConstraint, {outcome.toValidate}),
                           ConfirmButtons::YesNo, ConfirmStyle::Confirmation,
                           QStringLiteral("Database conformity")) != ConfirmResult::Yes)
        return outcome;

    // The server writes each statement: regclass gives the table's name quoted and qualified
    // whenever its schema is not on the search path, %I quotes the constraint's name.
    const db::Result constraints = m_connection.exec(QStringLiteral(
        "SELECT format('ALTER TABLE %s VALIDATE CONSTRAINT %I', co.conrelid::regclass, "
        "co.conname) FROM pg_constraint co WHERE NOT co.convalidated AND co.conrelid <> 0 "));
    for (int row = 0; row < constraints.rowCount(); ++row) {
        try {
            m_connection.exec(constraints.text(row, 0));
            ++outcome.validated;
        } catch (const db::DbError &) {
            // Caught inside the loop, so the remaining constraints are still tried. With 5
            // counted, 4 listed here and 1 refused, validated is 3 and failed is 1; the difference
            // 5 - 4 below then brings failed to 2.
            ++outcome.failed;
        }
    }
    // Constraints that belong to no table (of domains) cannot be validated this way.
    outcome.failed += outcome.toValidate - constraints.rowCount();
    m_notifier.showMessage(report(outcome));
    return outcome;
}

QString ConstraintValidation::report(const Outcome &outcome)
{
    QString text = fillCounts(MsgReportConstraintValidation,
                              {outcome.toValidate, outcome.validated, outcome.failed});
    if (outcome.failed > 0)
        text += QStringLiteral("\r\n\r\n") + QString(MsgConstraintAdvice);
    return text;
}
