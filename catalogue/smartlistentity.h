#pragma once

#include "catalogue/listquerybuilder.h"

#include <QList>
#include <QString>

#include <functional>

class TSLTable;

// One listable entity as the list windows hand it to the list frame: its main table (the
// FROM table of its lists, never taken from the database), alias, key, caption unit, creator
// of its fields and field callback.
struct SmartListEntity
{
    QString name;      // as the template editor names it (listtemplates.virtualtablename)
    QString mainTable; // listtemplates.maintable
    QString alias;
    QString key;
    QString captionUnit; // the field-name resource prefix
    std::function<TSLTable *()> createTable;
    TAddFieldCallback addField;

    // The eight entities: titles, sales lines, releases, artists, contracts, projects,
    // beneficiaries, directory.
    static const QList<SmartListEntity> &all();
    // By main table; nullptr when none has it.
    static const SmartListEntity *byMainTable(const QString &mainTable);
};
