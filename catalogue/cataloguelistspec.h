#pragma once

#include "platform/notifier/notifier.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace ui {
class ResourceString;
}

// What sets one catalogue list window apart from the others: its names, the table its
// templates are kept under, the sheet it opens, its delete question and statements, and the
// commands of its own.
struct CatalogueListSpec
{
    enum class Kind {
        Titles,
        Supports,
        Artists,
        Projects,
        Contracts,
        Beneficiaries,
        Directory,
        Sales
    };
    enum Command : unsigned {
        Merge = 1,
        Duplicate = 2,
        RecalcCastings = 4,
        Print = 8,
        ShowDormant = 16,
    };

    Kind kind = Kind::Titles;
    QString className;     // the window registry's name
    QString componentName; // names the stored template: <componentName>\ActiveTemplate
    const ui::ResourceString *caption = nullptr;
    QString templateTable; // listtemplates.maintable of the window's templates
    QString entityMainTable; // the description's main table (SmartListEntity::byMainTable)
    QString listName;        // the layouts' key under the registry prefix
    QString sheetKey;        // the key column whose sheet the window opens
    const ui::ResourceString *niceName = nullptr; // the template editor's caption
    const ui::ResourceString *deleteQuestion = nullptr;
    ConfirmButtons deleteButtons = ConfirmButtons::YesNo;
    ConfirmStyle deleteStyle = ConfirmStyle::Confirmation;
    // Run in this order in one transaction, each with the selected keys as :ids (int[]).
    QStringList deleteStatements;
    unsigned commands = 0;

    bool has(Command command) const { return (commands & command) != 0; }

    // The catalogue lists, titles first, the sales list last.
    static const QList<CatalogueListSpec> &all();
    static const CatalogueListSpec &of(Kind kind);
};
