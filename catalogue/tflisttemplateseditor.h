#pragma once

#include "catalogue/listtemplateseditorcontroller.h"

#include <QWidget>

class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

// The list-template editor of one entity: its templates on the left (created, renamed and
// deleted at once), on the right the entity's fields with a tick for those the current
// template shows. The list shows the changes at its next refresh.
class TFListTemplatesEditor : public QWidget
{
    Q_OBJECT

public:
    TFListTemplatesEditor(QWidget *owner, db::Connection &pgCnx, const QString &AMainTable,
                          const QString &AMainTableNiceName, const QString &AVirtualTableName,
                          const QString &AFieldNameResourcePrefix,
                          std::function<TSLTable *()> ASLTableCreatorCallback,
                          int ACurrentTemplateId, bool ShowList, Notifier *notifier = nullptr);
    ~TFListTemplatesEditor() override;

    ListTemplatesEditorController &controller() { return m_controller; }
    QTableWidget *vTemplates() const { return m_templates; }
    QTableWidget *vFields() const { return m_fields; }
    QToolButton *bInsert() const { return m_insert; }
    QToolButton *bDelete() const { return m_delete; }

private:
    void fillTemplates();
    void fillFields();
    void retranslate();

    ListTemplatesEditorController m_controller;
    QString m_niceName;
    QSplitter *m_splitter;
    QWidget *m_templatesPane;
    QTableWidget *m_templates;
    QTableWidget *m_fields;
    QToolButton *m_insert;
    QToolButton *m_delete;
    bool m_filling = false;
};
