#pragma once

#include "platform/value/variant.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class QWidget;

// Where child windows live: the main window's child-window area, or a test's stand-in.
class ChildWindowHost
{
public:
    virtual ~ChildWindowHost() = default;
    // The open child windows, oldest first.
    virtual QList<QWidget *> childWindows() const = 0;
    virtual void bringToFront(QWidget *window) = 0;
    // Shows a new window as a child window; the host owns it from then on.
    virtual void showChild(QWidget *window) = 0;
};

// What a command hands the window it opens: the callbacks of the shared services and named
// values ("prefix" "MIRVO_", "singleQuery", "storage" (the layout's settings group), "lookups",
// "overrides", "token", "files", a focused key...). Each window's factory reads the names it
// knows; a command that opens a window plainly hands an empty context.
struct WindowContext
{
    using RecordOpener = std::function<void(const QString &key, const Variant &value)>;
    using LookupQuery = std::function<QString(const QString &name)>;

    RecordOpener openRecord;
    LookupQuery lookupQuery;
    QVariantMap values;

    QVariant value(const QString &name) const { return values.value(name); }
};

// The windows that the program's commands open by class, and the record sheets that any
// window opens by a key column's name. Each window of a later part of the program registers
// itself here; a command whose window is not registered stays disabled.
class WindowRegistry : public QObject
{
    Q_OBJECT

public:
    using Factory = std::function<QWidget *(const WindowContext &context)>;
    using SheetFactory = std::function<QWidget *(int id)>;

    static WindowRegistry &instance();

    // Registers a child-window class by its name; `metaObject` tells which open windows are
    // of that class or of a class derived from it.
    void registerWindowClass(const QString &className, const QMetaObject *metaObject,
                             Factory factory);
    template<typename T> void registerWindowClass(const QString &className)
    {
        registerWindowClass(className, &T::staticMetaObject,
                            [](const WindowContext &) { return new T(); });
    }
    void unregisterWindowClass(const QString &className);
    bool isRegistered(const QString &className) const;
    // A new window of the class, not yet shown; nullptr when the class is not registered.
    QWidget *create(const QString &className, const WindowContext &context = {}) const;

    // Registers the record sheet opened for a key column (one of recordSheetKeys()).
    void registerRecordSheet(const QString &key, SheetFactory factory);
    void unregisterRecordSheet(const QString &key);
    bool hasRecordSheet(const QString &key) const;

    void setHost(ChildWindowHost *host) { m_host = host; }
    ChildWindowHost *host() const { return m_host; }
    // Tells whether several windows of one class may be open (the configuration row's
    // listmultiinstances); errors of the reader reach the caller of OpenMDIChild.
    void setMultiInstancesReader(std::function<bool()> reader)
    {
        m_multiInstances = std::move(reader);
    }

    // Brings an open window of the class (or of a derived class) to the front unless several
    // instances are allowed; otherwise makes a new one and shows it as a child window. The
    // window shown, or nullptr when the class is not registered or there is no host.
    QWidget *openMDIChild(const QString &className, const WindowContext &context = {});
    // The record sheet of the key column's name (compared in lower case) on that record; a
    // null value, a key without a sheet, or no host open nothing. A value that is not a
    // whole number raises the conversion error.
    QWidget *openRecordSheetByKey(const QString &key, const Variant &value);

    // The key columns that open a record sheet, and the sheet's class for each.
    static const QList<QPair<QString, QString>> &recordSheetKeys();

signals:
    void registrationsChanged();

private:
    WindowRegistry() = default;

    struct WindowClass
    {
        const QMetaObject *metaObject = nullptr;
        Factory factory;
    };
    QHash<QString, WindowClass> m_classes;
    QHash<QString, SheetFactory> m_sheets;
    ChildWindowHost *m_host = nullptr;
    std::function<bool()> m_multiInstances;
};

// The routines that every window calls.
QWidget *OpenMDIChild(const QString &AFormClass, const WindowContext &context = {});
void OpenRecordSheetByKey(const QString &AKey, const Variant &AValue);
// The SQL of a lookup list, or an empty text.
QString GetLookupQuery(const QString &AName);
