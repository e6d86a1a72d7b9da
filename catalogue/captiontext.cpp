#include "catalogue/captiontext.h"

#include "core/globalresourcestrings.h"

#include "platform/ui/languagemanager.h"

QString CaptionText(const QString &key)
{
    // The shared captions are found by key only: naming one keeps their unit in every
    // program and test that shows lists.
    static const QString sharedUnit =
        GlobalResourceStrings::nomprojet_short.key().section(QLatin1Char('.'), 0, 0);
    Q_UNUSED(sharedUnit);
    if (const ui::ResourceString *string = ui::ResourceString::find(key))
        return string->text();
    return ui::LanguageManager::instance().langText(key, QString());
}
