#pragma once

#include <QList>
#include <QString>

#include <functional>

class Notifier;

namespace db {
class Dataset;
} // namespace db

// The saving rules every record sheet (and the configuration window) shares, without its
// widgets: the datasets to post on "Valider", to cancel on "Annuler", and the questions asked
// when the window closes, each in the sheet's own order; and the datasets whose pending edit
// forbids changing tabs. Questions go through the notifier: Yes posts the dataset, No
// cancels its changes, Cancel keeps the window open; every pending dataset is asked about,
// even after a Cancel. A post that fails is shown and keeps the window open, the dataset
// still in editing.
class RecordSheetController
{
public:
    struct ClosingQuestion
    {
        db::Dataset *dataset = nullptr;
        int tab = -1;              // the tab shown before asking; -1 for none
        bool bringToFront = true;  // the window is brought to the front before asking
        QString text;
    };

    explicit RecordSheetController(Notifier &notifier);

    void setPostOrder(const QList<db::Dataset *> &datasets) { m_postOrder = datasets; }
    void setCancelOrder(const QList<db::Dataset *> &datasets) { m_cancelOrder = datasets; }
    void setClosingQuestions(const QList<ClosingQuestion> &questions) { m_questions = questions; }
    // A pending edit of the dataset refuses tab changes with the message.
    void addTabGuard(db::Dataset *dataset, const QString &message);
    // How a dataset is posted where a plain post() is not enough (a post that writes more rows
    // in the same transaction); used by postAll() and the closing questions.
    void setPoster(db::Dataset *dataset, std::function<void()> poster);
    // Posts the dataset through its poster, or plainly.
    void post(db::Dataset *dataset);

    // What the window does before a question: show a tab, come to the front.
    std::function<void(int tab)> showTab;
    std::function<void()> bringToFront;

    // Being edited or inserted.
    static bool isPending(const db::Dataset *dataset);
    bool anyPending() const;

    // Posts every pending dataset of the post order, in order; the first error reaches the
    // caller with that dataset still in editing and the later ones untouched.
    void postAll();
    // Cancels every pending dataset of the cancel order, in order.
    void cancelAll();
    // Asks the closing questions of the pending datasets; true when the window may close.
    bool confirmClose();
    // True when no guard is pending; otherwise shows the first pending guard's message.
    bool confirmTabChange();

private:
    Notifier &m_notifier;
    QList<db::Dataset *> m_postOrder;
    QList<db::Dataset *> m_cancelOrder;
    QList<ClosingQuestion> m_questions;
    QList<QPair<db::Dataset *, QString>> m_tabGuards;
    QList<QPair<db::Dataset *, std::function<void()>>> m_posters;
};
