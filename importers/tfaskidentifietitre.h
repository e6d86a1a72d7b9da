#pragma once

#include "importers/identificationasker.h"

#include <QDialog>
#include <QUrl>

#include <functional>

class QLabel;

namespace ui {
class ButtonEdit;
}

namespace db {
class Connection;
}
namespace grid {
class DataGrid;
class ResultRowSource;
} // namespace grid

// "Identification du titre": the recording described by a key of a title sales line and every
// title, to pick the one it is. The dialog records nothing; the caller reads the chosen title.
class TFAskIdentifieTitre : public QDialog
{
    Q_OBJECT

public:
    explicit TFAskIdentifieTitre(db::Connection &connection, QWidget *parent = nullptr);

    // The labels, from the caller's question; the list's focus goes to the title sharing the
    // longest prefix (up to 9 characters) with the question's title.
    void setQuestion(const IdentificationAsker::TitleQuestion &q);
    IdentificationAsker::Answer answer() const { return m_answer; }
    grid::DataGrid *vTitres() const { return m_grid; }
    // The focused title, -1 when none.
    int focusedTitle() const;

    void BISRCClick();

    // The page of a recording of the distributor's code type "SCLOUDID" (its number); empty
    // for a code that is not a number.
    static QUrl soundcloudUrl(const QString &code);
    // The code field's button ("Voir sur Soundcloud"), shown for that code type only.
    bool isSoundcloudShown() const;
    void EcodeButtonClick();
    // Opens a page in the browser (tests look at the address instead).
    std::function<void(const QUrl &)> openUrl;

private:
    db::Connection &m_connection;
    IdentificationAsker::Answer m_answer = IdentificationAsker::Answer::Abort;
    grid::DataGrid *m_grid = nullptr;
    grid::ResultRowSource *m_source = nullptr;
    QLabel *LNumLigne = nullptr;
    QLabel *LTitre = nullptr;
    QLabel *LArtistes = nullptr;
    QLabel *LRelease = nullptr;
    QLabel *lLabel = nullptr;
    QLabel *LISRC = nullptr;
    QLabel *LUpc = nullptr;
    QLabel *LCodeType = nullptr;
    ui::ButtonEdit *Ecode = nullptr;
};
