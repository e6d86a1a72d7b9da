#pragma once

#include <QString>

#include <span>

class ListQueryBuilder;

// What an entity's field callback makes of one field name: the select-list expression, the
// common table expression it needs and its join (nullptr: none). `needs` names the shared
// joins that the entity's own helpers add (their meaning is the entity's).
struct FieldRule
{
    const char *field;
    const char *becomes;
    const char *cte;
    const char *join;
    unsigned needs = 0;
};

// Looks `fieldname` up (exact comparison); when a rule matches, replaces the name by its
// expression, adds its common table expression and its join, and returns the rule.
const FieldRule *ApplyFieldRules(ListQueryBuilder &Sender, QString &fieldname,
                                 std::span<const FieldRule> rules);
