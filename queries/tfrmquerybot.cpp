/*
 * Shows the checks held by a bot as a table, one row per check with its state, defect count and
 * action buttons, above an error line and the reload and test buttons. Clicks go to the bot, and
 * its signals bring the outcome back: one rebuilds the table, one replaces the error text, one
 * locks the controls during a test. Setup gives the bot its connection, rule files, key and
 * callback, which loading and testing then work with.
 */
#include "queries/tfrmquerybot.h"

#include "queries/queryfileerror.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The state of a check: a green disc tested without defect, an orange one with defects, a
// grey ring not tested.
QIcon stateIcon(int state)
{
    QPixmap pixmap(16, 16);
    // A new pixmap holds undefined pixels, so it is cleared before the antialiased edges blend
    // with it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    if (state < 0) {
        painter.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 2));
        // The 2-pixel pen straddles the outline: a 10-pixel circle from 3 to 13 covers 2 to 14,
        // the same extent as the filled disc below.
        painter.drawEllipse(QRectF(3, 3, 10, 10));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(state == 0 ? QColor(0x2E, 0x9E, 0x4F) : QColor(0xE6, 0x7E, 0x22));
        painter.drawEllipse(QRectF(2, 2, 12, 12));
    }
    return QIcon(pixmap);
}

const ui::ResourceString rsColQuery("@QueryBot.colQuery", "Requête");
const ui::ResourceString rsColDefects("@QueryBot.colDefects", "Défauts");
const ui::ResourceString rsColActions("@QueryBot.colActions", "Actions");
const ui::ResourceString rsReload("@QueryBot.BReload", "Recharger");
const ui::ResourceString rsTest("@QueryBot.bTester", "Tester");
const ui::ResourceString rsTesting("@QueryBot.Testing", "Test en cours...");
} // namespace

TfrmQueryBot::TfrmQueryBot(QWidget *parent)
    : QWidget(parent)
    , m_table(new QTableWidget(0, 4, this))
    , m_errors(new QLabel(this))
    , m_reload(new QPushButton(rsReload, this))
    , m_test(new QPushButton(rsTest, this))
{
    m_table->setHorizontalHeaderLabels({rsColQuery, QString(), rsColDefects, rsColActions});
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    m_errors->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_errors, 1);
    buttons->addWidget(m_reload);
    buttons->addWidget(m_test);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    connect(&m_bot, &QueryBot::checksChanged, this, &TfrmQueryBot::refresh);
    connect(&m_bot, &QueryBot::errorsTextChanged, m_errors, &QLabel::setText);
    connect(&m_bot, &QueryBot::testingChanged, this, [this](bool testing) {
        m_test->setEnabled(!testing);
        m_reload->setEnabled(!testing);
        // Disabling the table also disables the action buttons placed in its cells, so no action
        // can be clicked during a test.
        m_table->setEnabled(!testing);
        // The progress text borrows the error label. At the end the bot's text is restored only if
        // the progress text is still there; a message that arrived during the run stays.
        if (testing)
            m_errors->setText(rsTesting);
        else if (m_errors->text() == QString(rsTesting))
            m_errors->setText(m_bot.errorsText());
    });
    connect(m_reload, &QPushButton::clicked, this, &TfrmQueryBot::reload);
    connect(m_test, &QPushButton::clicked, this, [this] { m_bot.test(); });
}

void TfrmQueryBot::Setup(db::Connection &APgCnx, const QString &ARuleFilesName,
                         const QString &AKeyFieldName, int AKeyValue,
                         QueryBot::CteCallback ExecCallBack)
{
    m_bot.Setup(APgCnx, ARuleFilesName, AKeyFieldName, AKeyValue, std::move(ExecCallBack));
}

void TfrmQueryBot::reload()
{
    // Only a query file error becomes a notification; another exception type leaves this method.
    try {
        m_bot.load();
    } catch (const QueryFileError &error) {
        Notifier::current().showError(error.message());
    }
}

void TfrmQueryBot::refresh()
{
    const QList<QueryBot::Check> &checks = m_bot.checks();
    // Read before the row count changes, since shrinking the table can remove the current row.
    const int current = m_table->currentRow();
    m_table->setRowCount(int(checks.size()));
    for (int row = 0; row < checks.size(); ++row) {
        const QueryBot::Check &check = checks[row];
        auto *name = new QTableWidgetItem(check.queryName);
        name->setToolTip(check.hint);
        m_table->setItem(row, 0, name);
        auto *state = new QTableWidgetItem;
        state->setIcon(stateIcon(check.icon));
        // The number is kept beside the icon, from which it could not be read back.
        state->setData(Qt::UserRole, check.icon);
        m_table->setItem(row, 1, state);
        auto *defects = new QTableWidgetItem(QString::number(check.testResult));
        defects->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, 2, defects);
        auto *cell = new QWidget;
        auto *actions = new QHBoxLayout(cell);
        actions->setContentsMargins(2, 0, 2, 0);
        actions->setSpacing(2);
        for (const QueryBot::Action &action : check.actions) {
            auto *button = new QPushButton(action.caption, cell);
            button->setToolTip(action.hint);
            button->setProperty("actionId", action.id);
            // The id is copied because the handler outlives this loop and its reference to the
            // action.
            const int id = action.id;
            connect(button, &QPushButton::clicked, this, [this, id] { m_bot.runAction(id); });
            actions->addWidget(button);
        }
        m_table->setCellWidget(row, 3, cell);
    }
    m_table->resizeRowsToContents();
    // The selection is kept by position, not by query: row 4 stays current with 5 checks but falls
    // back to row 0 with 3. A first fill, where the current row is -1, also selects row 0.
    if (!checks.isEmpty())
        m_table->setCurrentCell(current >= 0 && current < checks.size() ? current : 0, 0);
}
