#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace db {
class Connection;
}

// What a list hands the sheet it opens: the key column, the record (-1: a new record, the
// sheet opens in insert mode) and, from the directory list, its flags and connection.
struct CatalogueSheetRequest
{
    QString key;
    int id = -1;
    bool isBrondel = false;
    bool isMirvo = true;
    bool isPemtic = false;
    db::Connection *connection = nullptr;
};

// The one routine by which the catalogue's lists open record sheets: the window registry's
// record sheets, and the catalogue's own for the keys the registry does not know (projects
// and the directory).
namespace CatalogueSheets {

using Factory = std::function<QWidget *(const CatalogueSheetRequest &request)>;

// A sheet of the catalogue's own (idprojet, idannuaire).
void registerSheet(const QString &key, Factory factory);
void unregisterSheet(const QString &key);

// Whether a sheet is registered for the key (compared in lower case).
bool hasSheet(const QString &key);
// Opens the sheet as a child window; nullptr when no sheet is registered for the key.
QWidget *open(const CatalogueSheetRequest &request);

} // namespace CatalogueSheets
