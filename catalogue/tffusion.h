#pragma once

#include "catalogue/fusioncontroller.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// The merge dialog over FusionController: the explanation, the rows to merge (the focused one
// is kept) and "Fusionner". A successful merge closes it with Accepted; a failed one leaves
// it open, nothing changed.
class TFFusion : public QDialog
{
    Q_OBJECT

public:
    TFFusion(FusionController::Kind kind, db::Connection &connection, Notifier *notifier = nullptr,
             QWidget *parent = nullptr);

    FusionController &controller() { return m_controller; }
    // The rows to merge, as the caller's selection gives them; reads the candidates.
    void setIdList(const QList<int> &ids);
    int idKept() const { return m_controller.idKept(); }

    grid::DataGrid *grid() const { return m_grid; }
    QPushButton *mergeButton() const { return m_merge; }
    // Runs the merge of the focused row.
    void merge();

private:
    FusionController m_controller;
    QLabel *m_explanation;
    grid::DataGrid *m_grid;
    grid::ResultRowSource *m_source;
    QPushButton *m_merge;
};

// The titles' merge dialog.
class TFFusionTitres : public TFFusion
{
    Q_OBJECT

public:
    explicit TFFusionTitres(db::Connection &connection, Notifier *notifier = nullptr,
                            QWidget *parent = nullptr)
        : TFFusion(FusionController::Kind::Titles, connection, notifier, parent)
    {
    }
};

// The supports' merge dialog.
class TFFusionSupports : public TFFusion
{
    Q_OBJECT

public:
    explicit TFFusionSupports(db::Connection &connection, Notifier *notifier = nullptr,
                              QWidget *parent = nullptr)
        : TFFusion(FusionController::Kind::Supports, connection, notifier, parent)
    {
    }
};
