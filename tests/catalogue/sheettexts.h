#pragma once

#include "platform/ui/languagemanager.h"

#include <QHash>
#include <QStringList>

// The keys of the record sheets' texts linked into the test that data/Langs/en.lng lacks,
// or the reading error; `linked` counts the texts seen.
inline QStringList missingSheetTexts(int *linked)
{
    QHash<QString, QString> english;
    QString error;
    if (!ui::LanguageManager::readLanguageFile(
            qEnvironmentVariable("MIRVO_SOURCE_DIR") + QStringLiteral("/data/Langs/en.lng"),
            &english, &error))
        return {error};
    QStringList missing;
    *linked = 0;
    for (const ui::ResourceString *string : ui::ResourceString::all()) {
        if (!string->key().startsWith(QLatin1String("@FFiche")))
            continue;
        ++*linked;
        if (!english.contains(string->key()))
            missing.append(string->key());
    }
    return missing;
}
