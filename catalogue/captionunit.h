#pragma once

#include "platform/ui/languagemanager.h"

#include <deque>
#include <initializer_list>

// The caption texts of one list description: for each field the keys "@<unit>.<field>_short"
// (column header) and "@<unit>.<field>_long" (hint), as translatable resource strings whose
// French text is the field name unless given.
class CaptionUnit
{
public:
    struct Caption
    {
        const char *field;
        const char *shortText; // nullptr: the field name
        const char *longText;  // nullptr: the field name
    };

    CaptionUnit(const char *unit, std::initializer_list<Caption> captions);
    CaptionUnit(const CaptionUnit &) = delete;
    CaptionUnit &operator=(const CaptionUnit &) = delete;

    QString unit() const { return m_unit; }
    // The current text of "@<unit>.<field><suffix>"; empty when the unit has no such key.
    QString text(const QString &field, const char *suffix) const;
    const std::deque<ui::ResourceString> &strings() const { return m_strings; }

private:
    QString m_unit;
    std::deque<ui::ResourceString> m_strings;
};
