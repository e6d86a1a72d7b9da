#pragma once

#include <QString>

// The text of a caption key ("@Unit.Item") in the current language: the registered resource
// string's text, else the language file's text; empty when neither knows the key.
QString CaptionText(const QString &key);
