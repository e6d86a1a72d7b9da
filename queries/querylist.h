#pragma once

#include <QList>
#include <QString>

// One saved query of a query folder as the query choosers list it.
struct QueryListRow
{
    QString name;
    QString desc;
    QString filename; // the file's full path
    bool isOfficial = false;
    QString category;
};

// The `query` elements with a name of every file "*.<extension>" of a folder, in file-name
// order: names, descriptions and categories trimmed (the English name when `inEnglish` and
// the file gives one), official when the file name begins with the prefix (an empty prefix
// makes every row official). A file that cannot be read shows "Problème à la lecture de %s
// (%s)" and the listing goes on with the next one.
QList<QueryListRow> scanQueryFolder(const QString &folder, const QString &extension,
                                    const QString &officialPrefix, bool inEnglish);
