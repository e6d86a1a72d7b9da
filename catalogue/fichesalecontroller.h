#pragma once

#include "platform/db/dataset.h"

#include <QObject>

#include <functional>

class Notifier;

// The state and rules of a sales line's record sheet, without its widgets: the line, the
// supports and titles it may point at, and the rule that a line belongs to exactly one
// support or one title.
class FicheSaleController : public QObject
{
    Q_OBJECT

public:
    FicheSaleController(db::Connection &connection, Notifier &notifier, QObject *parent = nullptr);

    // Opens the line `idvente` (-1: no record; the caller then inserts into qVEN()).
    void open(int idvente);

    db::Dataset &qVEN() { return m_ven; }
    db::Dataset &qSupports() { return m_supports; }
    db::Dataset &qTitres() { return m_titres; }

    // True when exactly one of the support and the title is chosen (NULL and -1 count as none).
    bool hasOneTarget() const;
    // "Valider": refused with a message unless hasOneTarget(); then posts. True when the
    // window may close.
    bool valider();
    void annuler();
    // The closing question; a Yes whose validation is refused keeps the window open with the
    // line still being edited. True when the window may close.
    bool confirmClose();

    std::function<void()> bringToFront;

private:
    db::Connection &m_connection;
    Notifier &m_notifier;
    db::Dataset m_ven;
    db::Dataset m_supports;
    db::Dataset m_titres;
};
