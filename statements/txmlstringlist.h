#pragma once

#include "platform/value/variant.h"

#include <QList>
#include <QString>
#include <QStringList>

// The lines of a document being written, each added whole.
class TXMLStringList : public QStringList
{
public:
    // Appends `format` filled with `args` ("%s", "%d"; see Format) as one line. Numbers are
    // written without any separator, whatever the user's settings.
    void AddF(const QString &format, const QList<Variant> &args);
};
