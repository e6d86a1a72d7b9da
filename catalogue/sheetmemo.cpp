/*
 * Keeps a text box and one dataset field in step both ways. Typing writes to the current row, and
 * dataset signals call load, which writes the row's text back. The text box owns this object as
 * its parent.
 */
#include "catalogue/sheetmemo.h"

#include "catalogue/sheetdrop.h"

#include "platform/db/dataset.h"

#include <QPlainTextEdit>

SheetMemo::SheetMemo(QPlainTextEdit *edit, db::Dataset *dataset, const QString &field)
    : QObject(edit)
    , m_edit(edit)
    , m_dataset(dataset)
    , m_field(field)
{
    connect(edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading || !m_dataset->isOpen() || m_dataset->currentRow() < 0)
            return;
        const QString value = m_edit->toPlainText();
        // An unchanged text must not put the row into edit.
        if (SheetDrop::text(m_dataset->value(m_field)) == value)
            return;
        // A row already being edited or inserted just goes on.
        if (m_dataset->state() == db::Dataset::State::Browse)
            m_dataset->edit();
        // An emptied box is stored as NULL.
        m_dataset->setValue(m_field, value.isEmpty() ? Variant() : Variant(value));
    });
    connect(dataset, &db::Dataset::reset, this, &SheetMemo::load);
    connect(dataset, &db::Dataset::rowInserted, this, &SheetMemo::load);
    connect(dataset, &db::Dataset::currentRowChanged, this, &SheetMemo::load);
    connect(dataset, &db::Dataset::rowChanged, this, &SheetMemo::load);
    load();
}

void SheetMemo::load()
{
    const bool hasRow = m_dataset->isOpen() && m_dataset->currentRow() >= 0;
    const QString text = hasRow ? SheetDrop::text(m_dataset->value(m_field)) : QString();
    m_edit->setEnabled(hasRow);
    // Setting the same text again would reset the cursor and the undo history.
    if (m_edit->toPlainText() == text)
        return;
    // Keeps the textChanged handler from taking the loaded text for typing.
    m_loading = true;
    m_edit->setPlainText(text);
    m_loading = false;
}
