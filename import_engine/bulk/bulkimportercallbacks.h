#pragma once

#include <QString>

#include <functional>

// What the bulk importer's host supplies: start once at the beginning of each import run,
// post once per row (numbered from 1), stop once at its end.
using TBulkImporterStartCallback =
    std::function<void(const QString &Filename, const QString &TabName)>;
using TBulkImporterPostCallback = std::function<void(int lineenumber, const QString &json)>;
using TBulkImporterStopCallback = std::function<void(bool Success)>;
