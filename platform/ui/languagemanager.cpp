/*
 * Keeps the interface texts for the current language and pushes them out when it changes. Resource
 * strings enter themselves in a shared registry as they are constructed, while language
 * controllers hold property bindings for the objects of a window. A change loads the new file,
 * replaces the table, updates the registered strings and then signals the controllers, in that
 * order. French needs no file because its texts are in the code.
 */
#include "platform/ui/languagemanager.h"

#include <QDir>
#include <QFile>
#include <QVariant>

#include <algorithm>
#include <map>

namespace ui {

namespace {

QString unescape(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and is kept. Otherwise the next
        // character is consumed too, so two backslashes followed by "n" give one backslash and an
        // "n", not a line break; an unknown escape such as "\q" gives "q".
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            result.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('n'))
            result.append(QLatin1Char('\n'));
        else if (next == QLatin1Char('t'))
            result.append(QLatin1Char('\t'));
        else if (next == QLatin1Char('r'))
            result.append(QLatin1Char('\r'));
        else
            result.append(next);
    }
    return result;
}

// Resource strings by key; std::map keeps them in key order for updateAll().
std::map<QString, ResourceString *> &registry()
{
    // A function-local static exists as soon as the first global ResourceString registers,
    // whatever order the units are initialised in, and it is destroyed after those strings have
    // removed themselves.
    static std::map<QString, ResourceString *> strings;
    return strings;
}

const ResourceString LanguageFileNotFound("@LanguageManager.Err_LanguageFileNotFound",
                                          "Fichier de langue non trouvé : %1");

} // namespace

LanguageManager &LanguageManager::instance()
{
    static LanguageManager manager;
    return manager;
}

void LanguageManager::setLanguageFolder(const QString &folder)
{
    // Takes effect at the next real change: setLanguage() with the current code returns before
    // reading anything.
    m_folder = folder;
}

// Entries are added to `texts` as they are read, so on failure it may hold the lines before the
// bad one. A key that occurs twice keeps its last text.
bool LanguageManager::readLanguageFile(const QString &path, QHash<QString, QString> *texts,
                                       QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QString(LanguageFileNotFound).arg(path);
        return false;
    }
    const QString content = QString::fromUtf8(file.readAll());
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (qsizetype number = 0; number < lines.size(); ++number) {
        QStringView line = QStringView(lines.at(number));
        // The file is opened without text translation, so Windows line ends leave a carriage
        // return to strip.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // A byte order mark left in place would become part of the first key, or hide the "#" of a
        // first comment line.
        if (number == 0 && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        // Covers both a missing tab (-1) and an empty key (0). Later tabs belong to the text, and
        // the text itself may be empty.
        if (tab <= 0) {
            if (error)
                *error = QStringLiteral("%1, line %2: expected a key, a tab and a text")
                             .arg(path)
                             .arg(number + 1);
            return false;
        }
        texts->insert(line.left(tab).toString(), unescape(line.mid(tab + 1)));
    }
    return true;
}

bool LanguageManager::setLanguage(const QString &code, QString *error)
{
    if (code == m_language)
        return true;
    // Reading into a local table leaves the current language and its texts untouched if the file
    // fails.
    QHash<QString, QString> texts;
    if (code != French) {
        const QString path = QDir(m_folder).filePath(code + QStringLiteral(".lng"));
        if (!readLanguageFile(path, &texts, error))
            return false;
    }
    m_texts = std::move(texts);
    m_language = code;
    // At this point language() already returns the new code, while the resource strings still hold
    // their old texts.
    emit beforeLanguageChange(code);
    ResourceString::updateAll();
    // Sent after the strings are updated, so slots that read them get the new texts.
    emit languageChanged(code);
    return true;
}

QString LanguageManager::langText(const QString &key, const QString &fallback) const
{
    // The table is empty in French, so the text is looked up among the registered strings.
    if (m_language == French) {
        if (const ResourceString *string = ResourceString::find(key))
            return string->french();
        return fallback;
    }
    return m_texts.value(key, fallback);
}

// The text starts as French whatever the current language is; a string constructed after a change
// is translated at the next updateAll(). If two strings share a key, the later one takes the
// registry entry.
ResourceString::ResourceString(const char *key, const char *frenchUtf8)
    : m_key(QString::fromUtf8(key))
    , m_french(QString::fromUtf8(frenchUtf8))
    , m_text(m_french)
{
    registry()[m_key] = this;
}

ResourceString::~ResourceString()
{
    auto it = registry().find(m_key);
    // The entry may belong to a later string with the same key, which must stay registered.
    if (it != registry().end() && it->second == this)
        registry().erase(it);
}

void ResourceString::updateAll()
{
    const LanguageManager &manager = LanguageManager::instance();
    for (auto &[key, string] : registry()) {
        string->m_text = manager.language() == LanguageManager::French
                             ? string->m_french
                             : manager.langText(key, string->m_text);
    }
}

QList<ResourceString *> ResourceString::all()
{
    QList<ResourceString *> strings;
    for (const auto &[key, string] : registry())
        strings.append(string);
    return strings;
}

const ResourceString *ResourceString::find(const QString &key)
{
    const auto it = registry().find(key);
    return it == registry().end() ? nullptr : it->second;
}

LanguageController::LanguageController(QObject *owner)
    : QObject(owner)
{
    connect(&LanguageManager::instance(), &LanguageManager::languageChanged, this,
            &LanguageController::retranslate);
}

// Sets the property at once, then again at each language change. `property` should name a Qt
// property of the target: setProperty() turns an unknown name into a dynamic property, with no
// visible effect.
void LanguageController::bind(QObject *target, const char *property, const QString &key,
                              const QString &french)
{
    m_bindings.append({target, property, key, french});
    const LanguageManager &manager = LanguageManager::instance();
    target->setProperty(property, manager.language() == LanguageManager::French
                                      ? french
                                      : manager.langText(key, french));
}

void LanguageController::retranslate()
{
    const LanguageManager &manager = LanguageManager::instance();
    const bool french = manager.language() == LanguageManager::French;
    // Targets may be destroyed before the controller; their pointers are then null and have to go
    // before the loop dereferences them.
    m_bindings.removeIf([](const Binding &binding) { return binding.target.isNull(); });
    for (const Binding &binding : std::as_const(m_bindings)) {
        binding.target->setProperty(binding.property.constData(),
                                    french ? binding.french
                                           : manager.langText(binding.key, binding.french));
    }
}

} // namespace ui
