#pragma once

#include "admin/taskqueue.h"
#include "admin/taskscheduler.h"

#include <QMap>
#include <QWidget>

class Notifier;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;
class TaskListSource;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
}

// The task window "Gestionnaire de tâches": the queue of `tasks`, the attribute editor of the
// current task, "re-schedule task", and "Envoyer", which claims and sends the queued tasks
// through their executors while pressed.
class TFTaskManager : public QWidget
{
    Q_OBJECT

public:
    TFTaskManager(db::Connection &connection, const QMap<QString, QString> &overrides,
                  Notifier &notifier, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(1180, 620); }

    // Reads the list again, keeping the current task when it is still there.
    void refresh();
    int currentTask() const;
    void setCurrentTask(int id);
    void rescheduleCurrent();
    void showAttributes();
    void saveAttributes();
    // The attribute rows as they stand in the editor.
    QList<TaskQueue::Attribute> editedAttributes() const;

    TaskQueue &queue() { return m_queue; }
    TaskScheduler &scheduler() { return m_scheduler; }
    QToolButton *playButton() const { return m_play; }
    QToolButton *viewButton() const { return m_view; }
    QSpinBox *delayEdit() const { return m_delay; }
    grid::DataGrid *list() const { return m_list; }
    QTableWidget *attributeGrid() const { return m_attributes; }
    QGroupBox *editor() const { return m_editor; }
    QPushButton *saveButton() const { return m_save; }
    QPlainTextEdit *logMemo() const { return m_log; }
    QTimer *timer() const { return m_timer; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void play(bool pressed);
    void tick();
    void runNext();
    template<typename F> void guarded(F &&work);

    TaskQueue m_queue;
    TaskScheduler m_scheduler;
    Notifier &m_notifier;
    QToolButton *m_play = nullptr;
    QSpinBox *m_delay = nullptr;
    QToolButton *m_view = nullptr;
    grid::DataGrid *m_list = nullptr;
    TaskListSource *m_source = nullptr;
    QMenu *m_menu = nullptr;
    QGroupBox *m_editor = nullptr;
    QTableWidget *m_attributes = nullptr;
    QPushButton *m_save = nullptr;
    QPlainTextEdit *m_log = nullptr;
    QTimer *m_timer = nullptr;
    QList<TaskQueue::Attribute> m_shown;
    int m_shownTask = -1;
    bool m_opened = false;
};
