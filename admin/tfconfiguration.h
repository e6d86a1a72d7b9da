#pragma once

#include "admin/configurationeditor.h"

#include <QHash>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace db {
class Dataset;
}

namespace grid {
class DataGrid;
class PropertyGrid;
class RowSource;
} // namespace grid

// The configuration window ("Configuration"): the navigation list of the pages on the left,
// the pages on the right, "Annuler" and "Valider" under them. Its rules are those of
// ConfigurationEditor; the window shows them.
class TFConfiguration : public QWidget
{
    Q_OBJECT

public:
    // What a file dialog is asked: an open or a save dialog with its title, filter, default
    // suffix and starting folder; the chosen path, or empty when cancelled.
    struct FileRequest
    {
        bool save = false;
        bool folder = false;
        QString title;
        QString filter;
        QString suffix;
        QString start;
    };
    using FileChooser = std::function<QString(QWidget *parent, const FileRequest &request)>;

    TFConfiguration(std::unique_ptr<ConfigurationEditor> editor, const QString &startFolder,
                    QWidget *parent = nullptr);
    ~TFConfiguration() override;

    ConfigurationEditor &editor() { return *m_editor; }
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The widgets the tests and screenshots reach.
    QListWidget *navigation() const { return m_nb; }
    QStackedWidget *pages() const { return m_pages; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    grid::DataGrid *grid(const QString &name) const { return m_grids.value(name); }
    grid::PropertyGrid *propertyGrid(const QString &name) const { return m_properties.value(name); }
    QLineEdit *lineEdit(const QString &name) const { return m_edits.value(name); }
    QComboBox *versionList() const { return m_versions; }
    QPushButton *exportScppButton() const { return m_exportScpp; }

    // Shows the page of a link's tag, opening what it needs.
    void showPage(int page);

    // "Valider" and "Annuler".
    void BOkClick();
    void BAnnulerClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildGeneral();
    QWidget *buildSocietes();
    QWidget *buildDecomptes();
    QWidget *buildDistributeurs();
    QWidget *buildGroupesDePays();
    QWidget *buildCategoriesPrix();
    QWidget *buildTypesDistributeurs();
    QWidget *buildTags();
    QWidget *buildTaskScheduler();
    QWidget *buildTesmaro();
    QWidget *simpleGrid(const QString &name, db::Dataset &dataset, const QList<int> &buttons);
    grid::DataGrid *makeGrid(const QString &name, db::Dataset &dataset, const QList<int> &buttons,
                             QWidget *parent);
    QPlainTextEdit *memo(db::Dataset &dataset, const QString &field, QWidget *parent);
    void fillDistributorEditors();
    void refreshValues();
    void refreshCompanyRows();
    void updateExportScpp();
    QString chooseFile(const FileRequest &request);
    void browseAttachment(const QString &field);
    void loadPicture(const QString &field);
    void run(const std::function<void()> &action);

    std::unique_ptr<ConfigurationEditor> m_editor;
    QString m_startFolder;
    FileChooser m_chooseFile;
    QListWidget *m_nb = nullptr;
    QStackedWidget *m_pages = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QComboBox *m_versions = nullptr;
    QPushButton *m_exportScpp = nullptr;
    QHash<QString, grid::DataGrid *> m_grids;
    QHash<QString, grid::PropertyGrid *> m_properties;
    QHash<QString, QLineEdit *> m_edits;
    grid::RowSource *m_typesSource = nullptr;
    bool m_closing = false;
};
