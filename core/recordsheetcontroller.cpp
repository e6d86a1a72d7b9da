/*
 * Posts, cancels or asks about a window's datasets, touching only those that isPending reports.
 * postAll and confirmClose both go through post, which uses the dataset's poster if one is set.
 * The datasets are held as plain pointers and must stay alive as long as the controller uses them.
 */
#include "core/recordsheetcontroller.h"

#include "platform/db/dataset.h"
#include "platform/notifier/notifier.h"

#include <exception>

RecordSheetController::RecordSheetController(Notifier &notifier)
    : m_notifier(notifier)
{
}

void RecordSheetController::addTabGuard(db::Dataset *dataset, const QString &message)
{
    m_tabGuards.append({dataset, message});
}

void RecordSheetController::setPoster(db::Dataset *dataset, std::function<void()> poster)
{
    // A second poster for the same dataset replaces the first, so there is at most one entry for
    // each.
    for (auto &entry : m_posters) {
        if (entry.first == dataset) {
            entry.second = std::move(poster);
            return;
        }
    }
    m_posters.append({dataset, std::move(poster)});
}

void RecordSheetController::post(db::Dataset *dataset)
{
    for (const auto &entry : m_posters) {
        if (entry.first == dataset) {
            // The poster takes over completely and has to post the dataset itself; calling this
            // method again for the same dataset would never end.
            entry.second();
            return;
        }
    }
    dataset->post();
}

bool RecordSheetController::isPending(const db::Dataset *dataset)
{
    // Null counts as not pending, so the loops skip null entries.
    return dataset && (dataset->state() == db::Dataset::State::Edit ||
                       dataset->state() == db::Dataset::State::Insert);
}

bool RecordSheetController::anyPending() const
{
    for (const QList<db::Dataset *> *list : {&m_postOrder, &m_cancelOrder}) {
        for (const db::Dataset *dataset : *list) {
            if (isPending(dataset))
                return true;
        }
    }
    // A dataset may appear only among the questions, so the two orders are not enough.
    for (const ClosingQuestion &question : m_questions) {
        if (isPending(question.dataset))
            return true;
    }
    return false;
}

void RecordSheetController::postAll()
{
    for (db::Dataset *dataset : m_postOrder) {
        if (isPending(dataset))
            post(dataset);
    }
}

void RecordSheetController::cancelAll()
{
    for (db::Dataset *dataset : m_cancelOrder) {
        if (isPending(dataset))
            dataset->cancel();
    }
}

bool RecordSheetController::confirmClose()
{
    bool mayClose = true;
    for (const ClosingQuestion &question : m_questions) {
        // The state is read when the question's turn comes, so a dataset already saved through an
        // earlier answer is not asked about again.
        if (!isPending(question.dataset))
            continue;
        if (question.bringToFront && bringToFront)
            bringToFront();
        if (question.tab >= 0 && showTab)
            showTab(question.tab);
        switch (m_notifier.confirm(question.text, ConfirmButtons::YesNoCancel,
                                   ConfirmStyle::Warning)) {
        case ConfirmResult::Yes:
            try {
                post(question.dataset);
            } catch (const std::exception &e) {
                m_notifier.showError(QString::fromUtf8(e.what()));
                mayClose = false;
            }
            break;
        case ConfirmResult::No:
            question.dataset->cancel();
            break;
        case ConfirmResult::Cancel:
            // Nothing sets this back to true, so a later Yes does not undo a Cancel.
            mayClose = false;
            break;
        }
    }
    return mayClose;
}

bool RecordSheetController::confirmTabChange()
{
    for (const auto &[dataset, message] : m_tabGuards) {
        if (isPending(dataset)) {
            m_notifier.showMessage(message);
            return false;
        }
    }
    return true;
}
