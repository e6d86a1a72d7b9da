/*
 * Shows the task queue in a grid, edits the attributes of one task and drives the scheduler that
 * sends the tasks. The constructor builds the widgets and connects them; the list itself is read
 * at the first show. While the play button is down, a timer calls the scheduler, which reports
 * back through three receivers: a log line, a stop, and a change that makes the grid reload. The
 * attribute editor works on m_shown and m_shownTask, a snapshot taken by showAttributes() and read
 * again when saving. Database work started from here goes mostly through guarded(), which turns a
 * DbError into a message.
 */
#include "admin/tftaskmanager.h"

#include "admin/memodelegate.h"
#include "admin/tasklistsource.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/grid/datagrid.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const ui::ResourceString Send("@TaskManager.BPlay.Caption", "Envoyer");
const ui::ResourceString Stop("@TaskManager.BPlay.CaptionStop", "Stop");
const ui::ResourceString Reschedule("@TaskManager.Menu_Reschedule", "re-schedule task");
const ui::ResourceString NotObject("@TaskManager.Msg_NotObject",
                                   "Les attributs de cette tâche ne sont pas un objet JSON.");

} // namespace

// m_scheduler is given m_queue, so m_queue has to stay declared before it in the class: members
// are built in declaration order, whatever the order of this list.
TFTaskManager::TFTaskManager(db::Connection &connection, const QMap<QString, QString> &overrides,
                             Notifier &notifier, QWidget *parent)
    : QWidget(parent)
    , m_queue(connection)
    , m_scheduler(m_queue, overrides)
    , m_notifier(notifier)
{
    setObjectName(QStringLiteral("FTaskManager"));
    m_play = new QToolButton(this);
    m_play->setCheckable(true);
    m_play->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *delayCaption = new QLabel(this);
    m_delay = new QSpinBox(this);
    m_delay->setRange(0, 3600);
    m_delay->setValue(2);
    m_view = new QToolButton(this);
    m_view->setCheckable(true);
    auto *toolbar = new QHBoxLayout;
    toolbar->addWidget(m_play);
    toolbar->addSpacing(12);
    toolbar->addWidget(delayCaption);
    toolbar->addWidget(m_delay);
    toolbar->addStretch();
    toolbar->addWidget(m_view);

    m_list = new grid::DataGrid(this);
    // The source gets a callback for attachment names instead of the queue itself, so a name
    // edited in the grid is written through m_queue under its task id and slot.
    m_source = new TaskListSource(
        [this](int id, int slot, const QString &name) {
            m_queue.setAttachmentFileName(id, slot, name);
        },
        this);
    // The key field is what currentTask() and setCurrentTask() rely on: the focused task is found
    // again by its idtask, not by its row number, which can change at each reload.
    m_list->view().setKeyField(QStringLiteral("idtask"));
    m_list->setEditable(true);
    m_list->setColumnsFillWidth(true);
    m_list->setNavigatorVisible(false); // tasks are queued by the statements, not typed here
    m_menu = new QMenu(this);
    QAction *reschedule = m_menu->addAction(Reschedule);

    m_editor = new QGroupBox(this);
    m_attributes = new QTableWidget(0, 1, this);
    m_attributes->horizontalHeader()->hide();
    m_attributes->horizontalHeader()->setStretchLastSection(true);
    m_attributes->verticalHeader()->setFixedWidth(200);
    m_attributes->setWordWrap(true);
    m_attributes->setItemDelegate(new MemoDelegate(m_attributes));
    m_save = new QPushButton(this);
    auto *editorLayout = new QVBoxLayout(m_editor);
    editorLayout->addWidget(m_attributes, 1);
    editorLayout->addWidget(m_save, 0, Qt::AlignRight);
    // The editor starts hidden to agree with m_view, which starts unchecked; from then on the
    // toggled handler keeps the two in step.
    m_editor->hide();

    auto *logGroup = new QGroupBox(this);
    m_log = new QPlainTextEdit(logGroup);
    m_log->setReadOnly(true);
    (new QVBoxLayout(logGroup))->addWidget(m_log);

    auto *top = new QSplitter(Qt::Horizontal, this);
    top->addWidget(m_list);
    top->addWidget(m_editor);
    top->setStretchFactor(0, 3);
    top->setStretchFactor(1, 2);
    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(top);
    split->addWidget(logGroup);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(toolbar);
    layout->addWidget(split, 1);

    auto *language = new ui::LanguageController(this);
    language->bind(this, "windowTitle", QStringLiteral("@TaskManager.Caption"),
                   QStringLiteral("Gestionnaire de tâches"));
    language->bind(delayCaption, "text", QStringLiteral("@TaskManager.EDelay.Caption"),
                   QStringLiteral("Delai (en secondes)"));
    language->bind(m_view, "text", QStringLiteral("@TaskManager.BViewVG.Caption"),
                   QStringLiteral("Voir la fiche"));
    language->bind(m_save, "text", QStringLiteral("@TaskManager.BSaveAttributes.Caption"),
                   QStringLiteral("Enregistrer"));
    language->bind(logGroup, "title", QStringLiteral("@TaskManager.mLog.Caption"),
                   QStringLiteral("Journal"));
    language->bind(m_editor, "title", QStringLiteral("@TaskManager.lgEditor.Caption"),
                   QStringLiteral("Attributs"));
    // This caption is set by hand rather than bound like the others, because play() and the stop
    // receiver switch it between Send and Stop.
    m_play->setText(Send);
    // Without an executor the button stays disabled and its tooltip says why; the double-click
    // handler makes the same canSend() test, since it bypasses the button.
    m_play->setEnabled(TaskScheduler::canSend());
    m_play->setToolTip(TaskScheduler::canSend() ? QString() : TaskScheduler::noExecutorText());

    m_timer = new QTimer(this);
    // The timer beats once a second whatever the delay chosen: the delay is passed to the
    // scheduler and does not change this interval.
    m_timer->setInterval(1000);
    m_scheduler.setLogReceiver([this](const QString &line) { m_log->appendPlainText(line); });
    // Called when the scheduler stops by itself. Unchecking the button emits toggled, so
    // play(false) runs and calls stop() again; the chain ends there, because setChecked(false) on
    // a button already unchecked emits nothing.
    m_scheduler.setStopReceiver([this] {
        m_timer->stop();
        m_play->setChecked(false);
        m_play->setText(Send);
    });
    m_scheduler.setChangeReceiver([this] { refresh(); });
    connect(m_delay, &QSpinBox::valueChanged, this,
            [this](int seconds) { m_scheduler.setDelaySeconds(seconds); });
    connect(m_play, &QToolButton::toggled, this, &TFTaskManager::play);
    connect(m_timer, &QTimer::timeout, this, &TFTaskManager::tick);
    connect(m_view, &QToolButton::toggled, this, [this](bool pressed) {
        m_editor->setVisible(pressed);
        if (pressed)
            showAttributes();
    });
    // Rereads the attributes only when the focus lands on another task. A focus signal for the
    // task already shown, as a reload may cause, must not rebuild the table, or values typed but
    // not yet saved would be lost.
    connect(m_list, &grid::DataGrid::focusedRowChanged, this, [this] {
        if (m_view->isChecked() && currentTask() != m_shownTask)
            showAttributes();
    });
    // The row clicked is not passed on: a double click asks the scheduler for its next task,
    // whichever that is.
    connect(m_list, &grid::DataGrid::rowDoubleClicked, this, [this] {
        if (TaskScheduler::canSend())
            runNext();
    });
    connect(m_list, &grid::DataGrid::cellContextMenuRequested, this,
            [this](int row, int, const QPoint &point) {
                // The focus moves before the menu opens because rescheduleCurrent() takes its task
                // from the focused row, not from the point clicked.
                m_list->setFocusedRow(row);
                m_menu->popup(point);
            });
    connect(m_list, &grid::DataGrid::errorOccurred, this,
            [this](const QString &message) { m_notifier.showError(message); });
    connect(reschedule, &QAction::triggered, this, &TFTaskManager::rescheduleCurrent);
    connect(m_save, &QPushButton::clicked, this, &TFTaskManager::saveAttributes);
}

// Runs the work at once, so lambdas may capture locals by reference. A DbError ends the work where
// it was thrown and is shown; steps already done stay done, and other exceptions pass through.
template<typename F> void TFTaskManager::guarded(F &&work)
{
    try {
        work();
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
    }
}

void TFTaskManager::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the window reappears; the flag limits the automatic load to
    // the first one.
    if (!m_opened) {
        m_opened = true;
        refresh();
    }
}

void TFTaskManager::refresh()
{
    guarded([this] {
        // Taken before the load, since replacing the rows can move or drop the focus.
        const int current = currentTask();
        const bool first = m_list->source() == nullptr;
        // When the query throws, load() is not reached: the rows already listed remain, and the
        // column setup below waits for the first refresh that succeeds.
        m_source->load(m_queue.connection().exec(TaskQueue::listSql()));
        if (first) {
            // The source is attached only once it has been loaded, and the captions and widths are
            // set this one time, so later refreshes keep the widths the user has chosen.
            m_list->setSource(m_source);
            grid::GridView &view = m_list->view();
            const int active = view.columnIndex(u"isactive");
            view.setColumnCaption(active, QStringLiteral("Active"));
            view.columnRef(active).checkBox = true;
            view.columnChanged(active);
            m_list->fitColumnsToContent();
            // Caps the fitted widths: a column fitted at 400 is cut to 260, one fitted at 90 keeps
            // 90.
            for (int column = 0; column < view.columnCount(); ++column)
                view.setColumnWidth(column, qMin(view.column(column).width, 260));
        }
        // A task that was focused is looked up again by its key. With none focused, the first row
        // as displayed is taken; sourceRow(0) translates that view position into a row of the
        // source, which differs once the view is sorted or filtered.
        if (current >= 0)
            setCurrentTask(current);
        else if (m_source->rowCount() > 0 && m_list->focusedRow() < 0 &&
                 m_list->view().viewCount() > 0)
            m_list->setFocusedRow(m_list->view().sourceRow(0));
    });
}

// Gives -1 when no row is focused; callers test for a negative id before touching the queue.
int TFTaskManager::currentTask() const
{
    const Variant key = m_list->view().focusedValue(u"idtask");
    return key.isNull() ? -1 : key.toInt();
}

void TFTaskManager::setCurrentTask(int id)
{
    m_list->view().focusKey(Variant(id));
}

void TFTaskManager::rescheduleCurrent()
{
    const int id = currentTask();
    if (id < 0)
        return;
    guarded([this, id] { m_queue.reschedule(id); });
}

void TFTaskManager::showAttributes()
{
    m_attributes->setRowCount(0);
    m_shown.clear();
    // Remembers which task the rows belong to, so saveAttributes() writes to that task even if the
    // focus has moved since.
    m_shownTask = currentTask();
    if (m_shownTask < 0)
        return;
    guarded([this] {
        bool ok = false;
        const QString text = m_queue.attributesText(m_shownTask);
        m_shown = TaskQueue::parseAttributes(text, &ok);
        // An empty text is taken as a task without attributes and is not reported; only a text
        // that is present but cannot be parsed gets a line in the log.
        if (!ok && !text.isEmpty())
            m_log->appendPlainText(NotObject);
    });
    m_attributes->setRowCount(m_shown.size());
    for (int row = 0; row < m_shown.size(); ++row) {
        const TaskQueue::Attribute &attribute = m_shown.at(row);
        m_attributes->setVerticalHeaderItem(row, new QTableWidgetItem(attribute.name));
        // The password row holds a cell widget and no table item, and editedAttributes() tells the
        // two kinds of row apart by that.
        if (attribute.name == TaskQueue::passwordAttribute()) {
            // Never shown, not even its length; what is typed replaces it.
            auto *edit = new QLineEdit(m_attributes);
            edit->setEchoMode(QLineEdit::Password);
            edit->setPlaceholderText(QStringLiteral("********"));
            m_attributes->setCellWidget(row, 0, edit);
        } else {
            m_attributes->setItem(row, 0, new QTableWidgetItem(attribute.value));
        }
    }
    m_attributes->resizeRowsToContents();
}

// Starts from a copy of m_shown, so names and order are kept and row n of the table matches entry
// n of the list. A password box left empty keeps the stored value, so a password cannot be blanked
// here, while an ordinary cell that was emptied does save an empty value.
QList<TaskQueue::Attribute> TFTaskManager::editedAttributes() const
{
    QList<TaskQueue::Attribute> attributes = m_shown;
    for (int row = 0; row < attributes.size(); ++row) {
        if (auto *edit = qobject_cast<QLineEdit *>(m_attributes->cellWidget(row, 0))) {
            if (!edit->text().isEmpty())
                attributes[row].value = edit->text(); // untouched: the stored one stays
        } else if (QTableWidgetItem *item = m_attributes->item(row, 0))
            attributes[row].value = item->text();
    }
    return attributes;
}

void TFTaskManager::saveAttributes()
{
    if (m_shownTask < 0)
        return;
    const QList<TaskQueue::Attribute> attributes = editedAttributes();
    guarded([&] { m_queue.saveAttributes(m_shownTask, attributes); });
}

// Reached by a click and also by setChecked() in the stop receiver, so the scheduler, the caption
// and the timer follow the button whichever side changed it.
void TFTaskManager::play(bool pressed)
{
    if (pressed)
        m_scheduler.start();
    else
        m_scheduler.stop();
    m_play->setText(pressed ? QString(Stop) : QString(Send));
    if (pressed)
        m_timer->start();
    else
        m_timer->stop();
}

void TFTaskManager::tick()
{
    guarded([this] { m_scheduler.tick(); });
}

void TFTaskManager::runNext()
{
    guarded([this] { m_scheduler.RunNextTask(); });
}
