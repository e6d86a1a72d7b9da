/*
 * Couples the property grid of one sales line, chosen by idvente, to a FicheSaleController that
 * supplies its dataset and can be reached by callers.
 */
#pragma once

#include "catalogue/fichesalecontroller.h"
#include "catalogue/sheetenvironment.h"

#include <QWidget>

class QPushButton;

namespace grid {
class PropertyGrid;
}

// The record sheet of one sales line: one property grid and the buttons "Annuler" and
// "Valider".
class TFFicheVente : public QWidget
{
    Q_OBJECT

public:
    TFFicheVente(const SheetEnvironment &environment, int idvente, QWidget *parent = nullptr);
    ~TFFicheVente() override;

    // The pointer is dereferenced without a check, here and in qVEN(), so the constructor has to
    // set m_controller before either is called.
    FicheSaleController &controller() { return *m_controller; }
    db::Dataset &qVEN() { return m_controller->qVEN(); }
    grid::PropertyGrid *properties() const { return m_properties; }
    QPushButton *valButton() const { return m_val; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    QSize sizeHint() const override { return {720, 760}; }
    void closeEvent(QCloseEvent *event) override;

private:
    FicheSaleController *m_controller;
    grid::PropertyGrid *m_properties;
    QPushButton *m_cancel;
    QPushButton *m_val;
    bool m_closingByCommand = false;
};
