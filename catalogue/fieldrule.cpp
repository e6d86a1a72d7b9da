/*
 * Rewrites a field name by the first matching rule, so the order of the rules decides between
 * duplicates; the pointer returned points into the caller's rules, null meaning nothing changed.
 */
#include "catalogue/fieldrule.h"

#include "catalogue/listquerybuilder.h"

const FieldRule *ApplyFieldRules(ListQueryBuilder &Sender, QString &fieldname,
                                 std::span<const FieldRule> rules)
{
    for (const FieldRule &rule : rules) {
        if (fieldname != QLatin1String(rule.field))
            continue;
        fieldname = QString::fromUtf8(rule.becomes);
        if (rule.cte)
            Sender.AddWith(QString::fromUtf8(rule.cte));
        if (rule.join)
            Sender.AddJoin(QString::fromUtf8(rule.join), false);
        return &rule;
    }
    return nullptr;
}
