#pragma once

#include "importers/identificationasker.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class ResultRowSource;
}

// "Identification du support": the release described by a key of a sales line and every
// support, to pick the one it belongs to. Ok records the key's codes for the chosen support;
// "Ok + Documenter" also completes the support's empty columns.
class TFAskIdentifieSupport : public QDialog
{
    Q_OBJECT

public:
    TFAskIdentifieSupport(db::Connection &connection, int AIdImport, QWidget *parent = nullptr);

    // The read-only fields, from the caller's question.
    void setQuestion(const IdentificationAsker::SupportQuestion &q);
    // The chosen support after Ok, -1 before.
    int Resultat() const { return m_resultat; }
    // The user's answer: Abort until a button other than "Annuler" was pressed.
    IdentificationAsker::Answer answer() const { return m_answer; }
    grid::DataGrid *vSupports() const { return m_grid; }
    int focusedSupport() const;

    void cxButton1Click(); // "UPC"
    void BOkClick(bool document);

private:
    db::Connection &m_connection;
    int m_idimport = 0;
    int m_resultat = -1;
    IdentificationAsker::Answer m_answer = IdentificationAsker::Answer::Abort;
    IdentificationAsker::SupportQuestion m_question;
    grid::DataGrid *m_grid = nullptr;
    grid::ResultRowSource *m_source = nullptr;
    QLineEdit *ENumLigne = nullptr;
    QLineEdit *ETitre = nullptr;
    QLineEdit *EArtistes = nullptr;
    QLineEdit *ELabel = nullptr;
    QLineEdit *ECodeType = nullptr;
    QLineEdit *ECode = nullptr;
    QLineEdit *EEAN = nullptr;
};
