/*
 * Maps class names and key columns to factories, so that a window can be opened without its type
 * being known here. Registrations fill two hashes in a single shared instance, and the open
 * methods look up a factory, call it and pass the result to the host. Opening therefore needs both
 * a registration and a host set beforehand. The free functions at the end forward to that instance
 * or supply lookup SQL.
 */
#include "core/windowregistry.h"

#include <QWidget>

WindowRegistry &WindowRegistry::instance()
{
    static WindowRegistry registry;
    return registry;
}

void WindowRegistry::registerWindowClass(const QString &className, const QMetaObject *metaObject,
                                         Factory factory)
{
    // Registering a name again replaces its earlier entry, and the signal is sent in that case
    // too.
    m_classes.insert(className, WindowClass{metaObject, std::move(factory)});
    emit registrationsChanged();
}

void WindowRegistry::unregisterWindowClass(const QString &className)
{
    if (m_classes.remove(className) > 0)
        emit registrationsChanged();
}

bool WindowRegistry::isRegistered(const QString &className) const
{
    return m_classes.contains(className);
}

// Needs no host and looks at no open window, unlike openMDIChild; the window is handed over
// without being shown.
QWidget *WindowRegistry::create(const QString &className, const WindowContext &context) const
{
    const auto found = m_classes.constFind(className);
    return found == m_classes.constEnd() ? nullptr : found->factory(context);
}

void WindowRegistry::registerRecordSheet(const QString &key, SheetFactory factory)
{
    // Sheet keys are stored in lower case and every access lowers its key as well, whereas class
    // names are matched exactly.
    m_sheets.insert(key.toLower(), std::move(factory));
    emit registrationsChanged();
}

void WindowRegistry::unregisterRecordSheet(const QString &key)
{
    if (m_sheets.remove(key.toLower()) > 0)
        emit registrationsChanged();
}

bool WindowRegistry::hasRecordSheet(const QString &key) const
{
    return m_sheets.contains(key.toLower());
}

QWidget *WindowRegistry::openMDIChild(const QString &className, const WindowContext &context)
{
    const auto found = m_classes.constFind(className);
    if (found == m_classes.constEnd() || !m_host)
        return nullptr;
    // Without a reader a single window per class is the rule.
    const bool several = m_multiInstances ? m_multiInstances() : false;
    if (!several) {
        for (QWidget *window : m_host->childWindows()) {
            // A window of a derived class counts as a match, and the host lists the oldest first,
            // so the oldest match is raised. Its context stays as it was: the one passed in
            // reaches new windows only. A class registered with a null metaObject matches nothing
            // and gets a new window each time.
            if (window && found->metaObject && window->metaObject()->inherits(found->metaObject)) {
                m_host->bringToFront(window);
                return window;
            }
        }
    }
    QWidget *window = found->factory(context);
    // A factory may return null; nothing is shown then and the caller receives the null.
    if (window)
        m_host->showChild(window);
    return window;
}

QWidget *WindowRegistry::openRecordSheetByKey(const QString &key, const Variant &value)
{
    const QString lower = key.toLower();
    bool known = false;
    // The key must be in the fixed list as well as registered, so a sheet registered under some
    // other key is not opened from here.
    for (const auto &entry : recordSheetKeys())
        known = known || entry.first == lower;
    if (!known || value.isNullOrEmpty())
        return nullptr;
    const auto found = m_sheets.constFind(lower);
    if (found == m_sheets.constEnd() || !m_host)
        return nullptr;
    // The conversion error of a value that is no whole number reaches the caller.
    const int id = value.toInt();
    QWidget *sheet = (*found)(id);
    if (sheet)
        m_host->showChild(sheet);
    return sheet;
}

const QList<QPair<QString, QString>> &WindowRegistry::recordSheetKeys()
{
    static const QList<QPair<QString, QString>> keys = {
        {QStringLiteral("idtitre"), QStringLiteral("TFFicheTitre")},
        {QStringLiteral("idsupport"), QStringLiteral("TFFicheSupport")},
        {QStringLiteral("idcontrat"), QStringLiteral("TFFicheContrat")},
        {QStringLiteral("idad"), QStringLiteral("TFFicheAD")},
        {QStringLiteral("idbeneficiaire"), QStringLiteral("TFFicheBeneficiaire")},
        {QStringLiteral("idvente"), QStringLiteral("TFFicheVente")},
    };
    return keys;
}

QWidget *OpenMDIChild(const QString &AFormClass, const WindowContext &context)
{
    return WindowRegistry::instance().openMDIChild(AFormClass, context);
}

void OpenRecordSheetByKey(const QString &AKey, const Variant &AValue)
{
    WindowRegistry::instance().openRecordSheetByKey(AKey, AValue);
}

// Names are compared with their exact case. Each query returns the columns id and nom, so a caller
// can treat the lists alike; for contracts the number takes the place of nom.
QString GetLookupQuery(const QString &AName)
{
    if (AName == QLatin1String("lu_idtitre"))
        return QStringLiteral("SELECT idtitre AS id,nom FROM titres ORDER BY nom");
    if (AName == QLatin1String("lu_idsupport"))
        return QStringLiteral("SELECT idsupport AS id,nom FROM supports ORDER BY nom");
    if (AName == QLatin1String("lu_idcontrat"))
        return QStringLiteral("SELECT idcontrat AS id,numero AS nom FROM contrats ORDER BY nom");
    return QString();
}
