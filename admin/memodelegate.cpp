/*
 * Gives a cell a plain-text editor, fills it from the model's edit role and writes the text back
 * to the same role. The casts rely on createEditor() being the source of the editor.
 */
#include "admin/memodelegate.h"

#include <QPlainTextEdit>

QWidget *MemoDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                    const QModelIndex &) const
{
    auto *editor = new QPlainTextEdit(parent);
    // Tab would otherwise be typed into the text instead of leaving the editor.
    editor->setTabChangesFocus(true);
    return editor;
}

void MemoDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    static_cast<QPlainTextEdit *>(editor)->setPlainText(index.data(Qt::EditRole).toString());
}

void MemoDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    model->setData(index, static_cast<QPlainTextEdit *>(editor)->toPlainText(), Qt::EditRole);
}

void MemoDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                        const QModelIndex &) const
{
    // Room for a few lines below the cell.
    QRect rect = option.rect;
    // With a line spacing of 16, a cell 30 high gets an editor of 80; a cell already taller keeps
    // its height.
    rect.setHeight(qMax(rect.height(), editor->fontMetrics().lineSpacing() * 5));
    editor->setGeometry(rect);
}
