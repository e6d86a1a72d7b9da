#pragma once

#include <QString>
#include <QStringList>

// The values of a deployment that Querlin needs and that do not belong in the program: the
// maker's region, town and firm name in the subject of every request, the support address
// named in the final message, and the pass phrase of the run's temporary key when the user
// leaves the pass phrase empty. They are read from Querlin.ini beside the program.
class QuerlinConfig
{
public:
    QString region;
    QString town;
    QString organisation;
    QString supportEmail;
    QString fallbackPassPhrase;

    // Reads the [Querlin] group of an ini file; a missing file gives empty values.
    static QuerlinConfig load(const QString &fileName);
    // The file's name beside the program.
    static QString fileName();

    // The keys of the values that every request needs and that are empty.
    QStringList missingRequestKeys() const;
};
