#pragma once

#include <QMap>
#include <QString>

class Notifier;
class TQorvExporter;
class VentesSppf;

namespace db {
class Dataset;
}

// Units sold on one line of the society's workbook: digitally and physically over the year,
// then digitally in the first and second half, then physically in each half.
struct TCounts
{
    int dig = 0;
    int phy = 0;
    int digs1 = 0;
    int digs2 = 0;
    int phys1 = 0;
    int phys2 = 0;
};

// Filling the society's two workbooks in place with the counts of an analysis ("Remplir le(s)
// fichier(s) SPPF"), the errors workbook of what is to be declared and matched no line, and
// the export of the analysis to a workbook of its own ("Exporter").
class SppfFiller
{
public:
    SppfFiller(VentesSppf &analysis, Notifier &notifier, const QString &tempFolder);

    // "Écraser les quantités déjà renseignées".
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    bool overwrite() const { return m_overwrite; }

    // Runs the analysis, then fills each accepted file. A workbook that cannot be written is
    // reported and left whole; the other one is still filled. True when every named file was
    // filled.
    bool fill();
    // Writes the result of the last analysis without running it again; returns the file.
    QString exportResult();

    QString errorsFile() const;
    QString exportFile() const;

    // The counts per line of the society's workbook; rows in error go to `errors`.
    static QMap<int, TCounts> supportCounts(db::Dataset &supports, TQorvExporter *errors,
                                            int *errorLines);
    static QMap<int, TCounts> titleCounts(db::Dataset &titles, TQorvExporter *errors,
                                          int *errorLines);

private:
    bool fillSupports(TQorvExporter &errors, int *errorLines);
    bool fillTitles(TQorvExporter &errors, int *errorLines);

    VentesSppf &m_analysis;
    Notifier &m_notifier;
    QString m_tempFolder;
    bool m_overwrite = true;
};
