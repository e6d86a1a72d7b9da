#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class DbPreparation;
class Notifier;
class StartupSequence;
class TDMTesmaro;
class TFInfo;
class TFMain;
class ZandorelMirvo;

// The program from its splash window to its main window: the start-up sequence with the
// database preparation, the platform module, and the main window when the start succeeded.
// The entry point runs it under the dialog notifier; tests run it under a scripted one.
class MirvoProgram
{
public:
    // `arguments` without the program's own name.
    MirvoProgram(Notifier &notifier, const QStringList &arguments, const QString &programFolder,
                 const QString &startFolder);
    ~MirvoProgram();
    MirvoProgram(const MirvoProgram &) = delete;
    MirvoProgram &operator=(const MirvoProgram &) = delete;

    // Runs the start, writing its progress into `splash` when there is one, and makes the
    // main window (not yet shown) when it succeeded. False when the start failed.
    bool start(TFInfo *splash = nullptr);

    StartupSequence &startup() { return *m_startup; }
    DbPreparation &preparation() { return *m_preparation; }
    TFMain *mainWindow() const { return m_main.get(); }
    // The platform's realms; nullptr before the start made them.
    TDMTesmaro *tesmaro() const { return m_tesmaro.get(); }

    // The splash window's notice: the product's years, its maker and the domain of the online
    // platform the installation names (mirvo.conf).
    static QString productNotice(const QString &programFolder);

private:
    Notifier &m_notifier;
    std::unique_ptr<StartupSequence> m_startup;
    std::unique_ptr<DbPreparation> m_preparation;
    std::unique_ptr<ZandorelMirvo> m_platformProvider;
    std::unique_ptr<TDMTesmaro> m_tesmaro;
    std::unique_ptr<TFMain> m_main;
};
