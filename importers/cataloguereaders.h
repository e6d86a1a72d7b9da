#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class CatalogueImport;
class ImportProgress;
class Notifier;

// The readers of the catalogue files: the Believe workbook and delimited text, the Universal
// workbook and IDOL's catalogue XML. Each checks the file's structure, then turns every release
// and track into calls of CatalogueImport's routines between its Prepare and Finish.
class CatalogueReaders
{
public:
    // The logical columns of the tabular files.
    enum Column {
        Upc,
        ReleaseTitle,
        ReleaseArtist,
        ReleaseLabel,
        Isrc,
        TrackTitle,
        TrackArtist,
        TrackVersion,
        DisplayUpc,
        PhysicalIsrc,
        NumberOfTracks,
        AlbumReference,
        ColumnCount
    };
    enum class Layout { BelieveSheet, BelieveText, UniversalSheet };

    struct HeaderMatch
    {
        QList<int> columns; // by logical column, -1 when not found
        QStringList missing; // names of the columns not found, in column order
        bool accepted = false; // every required column found
    };
    // Assigns the header texts to the layout's columns: each text goes to the first pattern
    // that matches it; of several texts matching one pattern, the last one counts.
    static HeaderMatch matchHeader(Layout layout, const QStringList &headers);
    // The text of an ISRC cell: unquoted, upper case, only digits and letters A to Z kept.
    static QString cleanIsrc(const QString &text);

    CatalogueReaders(CatalogueImport &run, ImportProgress &progress, Notifier &notifier);

    // Each reads the named file; false when it stopped before writing anything (a header
    // refused, shown to the user). Errors of the file or the database are raised.
    bool ImportBelieveSheet(const QString &fileName);
    bool ImportBelieveExtendedSheet(const QString &fileName);
    bool ImportUniversalSheet(const QString &fileName);
    bool ImportIdolXml(const QString &fileName);

private:
    bool refuse(Layout layout, const HeaderMatch &match);

    CatalogueImport &m_run;
    ImportProgress &m_progress;
    Notifier &m_notifier;
};
