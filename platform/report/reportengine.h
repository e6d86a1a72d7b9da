#pragma once

#include "platform/report/reportdocument.h"
#include "platform/report/reportlayout.h"
#include "platform/report/reportsource.h"
#include "platform/value/datetime.h"

#include "platform/value/formatsettings.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <functional>

namespace report {

// Lays a layout out over named data sources into a Document. Bands are placed top to bottom
// and a band that does not fit starts a new page (page header first, data headers marked
// "repeat" again, page footer at the bottom of every page). The total number of pages is
// known from a first pass, so "[pages]" is exact. A part whose source has no row prints
// nothing, its header included.
class Engine
{
public:
    explicit Engine(Layout layout);

    // The source stays the caller's and must outlive run().
    void setSource(const QString &name, const DataSource *source);
    // A value the layout reads as [var:name].
    void setVariable(const QString &name, const QString &value);
    // A function the layout calls as [fn:name(arguments)]; names are matched without regard
    // to case. An exception it raises ends run() with that error.
    using Function = std::function<QString(const QList<Variant> &arguments)>;
    void setFunction(const QString &name, Function function);
    // A picture the layout draws as <picture name="..."/>.
    void setPicture(const QString &name, const QImage &image);
    // The separators of masked numbers; the program's current ones unless set.
    void setFormatSettings(const FormatSettings &settings)
    {
        m_formatSettings = settings;
        m_formatSet = true;
    }
    // The date and time of [date] and [time]; the current ones unless set.
    void setClock(DateTime now)
    {
        m_now = now;
        m_nowSet = true;
    }

    // Raises LayoutError for a source or field the layout names and nobody gave.
    Document run() const;

private:
    class Pass;

    Layout m_layout;
    QHash<QString, const DataSource *> m_sources;
    QHash<QString, QString> m_variables;
    QHash<QString, Function> m_functions;
    QHash<QString, QImage> m_pictures;
    FormatSettings m_formatSettings;
    bool m_formatSet = false;
    DateTime m_now;
    bool m_nowSet = false;
    friend class Pass;
};

// A value as a report prints it: through the FormatFloat mask for a number, the
// FormatDateTime mask for a date, as it stands otherwise; NULL prints nothing.
QString formatValue(const Variant &value, const QString &mask);
QString formatValue(const Variant &value, const QString &mask, const FormatSettings &settings);

} // namespace report
