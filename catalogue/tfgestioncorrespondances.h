#pragma once

#include "catalogue/codemappingcontroller.h"

#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// A code-mapping window over CodeMappingController: the signature filter, "Rechercher",
// "Supprimer", "Export Excel" and the banded list with its filter row. The list starts closed
// and empty; a deleted mapping stays shown until the next search.
class TFGestionCorrespondances : public QWidget
{
    Q_OBJECT

public:
    TFGestionCorrespondances(CodeMappingController::Kind kind, db::Connection &connection,
                             Notifier *notifier = nullptr, QWidget *parent = nullptr);

    CodeMappingController &controller() { return m_controller; }
    QLineEdit *signatureEdit() const { return m_signature; }
    QPushButton *searchButton() const { return m_search; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *exportButton() const { return m_export; }
    grid::DataGrid *grid() const { return m_grid; }
    QSize sizeHint() const override { return QSize(1100, 600); }

    void search();
    void deleteFocused();
    // Asks for the file ("Nom du fichier à créer") and writes the workbook.
    void exportExcel();
    // How the export asks for the file: the chosen name or an empty text.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Opens the record sheet of the focused row's title or support.
    void openFocused();
    // The texts in the current language.
    void retranslate();

private:
    CodeMappingController m_controller;
    Notifier &m_notifier;
    QGroupBox *m_filter = nullptr;
    QLabel *m_explanation = nullptr;
    QLabel *m_signatureLabel = nullptr;
    QLineEdit *m_signature;
    QPushButton *m_search;
    QPushButton *m_delete;
    QPushButton *m_export;
    grid::DataGrid *m_grid;
    grid::ResultRowSource *m_source;
    FileChooser m_chooseFile;
};

// "Gestion des correspondances de titres".
class TFGestionCorrespondancesTitres : public TFGestionCorrespondances
{
    Q_OBJECT

public:
    explicit TFGestionCorrespondancesTitres(db::Connection &connection,
                                            Notifier *notifier = nullptr,
                                            QWidget *parent = nullptr)
        : TFGestionCorrespondances(CodeMappingController::Kind::Titles, connection, notifier,
                                   parent)
    {
    }
};

// "Gestion des correspondances de supports".
class TFGestionCorrespondancesSupports : public TFGestionCorrespondances
{
    Q_OBJECT

public:
    explicit TFGestionCorrespondancesSupports(db::Connection &connection,
                                              Notifier *notifier = nullptr,
                                              QWidget *parent = nullptr)
        : TFGestionCorrespondances(CodeMappingController::Kind::Supports, connection, notifier,
                                   parent)
    {
    }
};
