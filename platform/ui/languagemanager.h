#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace ui {

// The texts of the user interface in the current language. French is the program's own
// language, written in the code next to each text's key ("@Unit.Item"); the texts of other
// languages come from one file per language in the language folder beside the program:
// "<code>.lng", UTF-8, one "key<TAB>text" line per text, "#" starting a comment line, and
// "\n", "\t", "\\" standing for a line break, a tab and a backslash in the text.
class LanguageManager : public QObject
{
    Q_OBJECT

public:
    static LanguageManager &instance();

    static inline const QString French = QStringLiteral("fr");

    void setLanguageFolder(const QString &folder);
    QString languageFolder() const { return m_folder; }

    QString language() const { return m_language; }
    // Loads the language's texts and re-translates every registered text. Returns false, with
    // the reason, when the language has no file; the current language then stays.
    bool setLanguage(const QString &code, QString *error = nullptr);

    // The key's text in the current language, or `fallback` when that language has none.
    QString langText(const QString &key, const QString &fallback) const;

    // Reads a language file's entries; the file's own errors go to `error`.
    static bool readLanguageFile(const QString &path, QHash<QString, QString> *texts,
                                 QString *error);

signals:
    // Raised after the new texts are loaded and before anything is re-translated.
    void beforeLanguageChange(const QString &code);
    void languageChanged(const QString &code);

private:
    LanguageManager() = default;

    QString m_folder;
    QString m_language = French;
    QHash<QString, QString> m_texts;
};

// A translatable text of a unit: its key and its French text. Every instance is listed, so
// that a change of language re-translates them all at once.
class ResourceString
{
public:
    ResourceString(const char *key, const char *frenchUtf8);
    ~ResourceString();
    ResourceString(const ResourceString &) = delete;
    ResourceString &operator=(const ResourceString &) = delete;

    QString key() const { return m_key; }
    QString french() const { return m_french; }
    QString text() const { return m_text; }
    operator QString() const { return m_text; }

    // Re-translates every resource string into the current language, in key order.
    static void updateAll();
    static QList<ResourceString *> all();
    static const ResourceString *find(const QString &key);

private:
    QString m_key;
    QString m_french;
    QString m_text;
};

// The translatable texts of one window: properties of its objects (captions, hints, column
// headers) bound to keys, set again at every change of language.
class LanguageController : public QObject
{
    Q_OBJECT

public:
    explicit LanguageController(QObject *owner);

    void bind(QObject *target, const char *property, const QString &key, const QString &french);
    void retranslate();

private:
    struct Binding {
        QPointer<QObject> target;
        QByteArray property;
        QString key;
        QString french;
    };
    QList<Binding> m_bindings;
};

} // namespace ui
