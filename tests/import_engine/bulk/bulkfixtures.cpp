/*
 * Makes the input files for the bulk importer's tests, from raw bytes or, through libxlsxwriter,
 * as a workbook. Both functions return the path they wrote and throw std::runtime_error on
 * failure, so a test stops there instead of going on with no input.
 */
#include "bulkfixtures.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

#include <stdexcept>

namespace BulkFixtures {

QString writeFile(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // A short write counts as a failure too, hence the comparison with the full size.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
    return path;
}

QString writeWorkbook(const QString &dir, const QString &name, const QList<SheetData> &sheets)
{
    const QString path = QDir(dir).filePath(name);
    const QByteArray file = path.toUtf8();
    lxw_workbook *book = workbook_new(file.constData());
    if (!book)
        throw std::runtime_error("cannot make a workbook");
    for (const SheetData &sheet : sheets) {
        const QByteArray sheetName = sheet.name.toUtf8();
        lxw_worksheet *ws = workbook_add_worksheet(book, sheetName.constData());
        for (int r = 0; r < sheet.rows.size(); ++r) {
            for (int c = 0; c < sheet.rows.at(r).size(); ++c) {
                const QByteArray text = sheet.rows.at(r).at(c).toUtf8();
                if (!text.isEmpty())
                    worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), text.constData(),
                                           nullptr);
            }
        }
    }
    // Closing is what writes the file, and it frees the workbook even on error, so book may not be
    // used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write a workbook");
    return path;
}

} // namespace BulkFixtures
