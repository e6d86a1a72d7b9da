#pragma once

#include "catalogue/salesfilter.h"
#include "catalogue/tfcataloguelist.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TFMassSaleChanges;

// The list of sales lines behind its search form: the form's values filter the list at each
// search; lines are deleted, duplicated and changed many at once.
class TFListeVentes : public TFCatalogueList
{
    Q_OBJECT

public:
    explicit TFListeVentes(db::Connection &connection, Notifier *notifier = nullptr,
                           QWidget *parent = nullptr);
    ~TFListeVentes() override;

    // The values the next search uses; the form's controls are read into it by "Search".
    SalesFilter &search() { return m_search; }
    // Reads the form and searches.
    void bSearchClick();
    // "Reset search": empties the dates, import, distributor, country, project, type and
    // performer of the form.
    void bResetSearchClick();

    // "Modification par lot" on the selected lines. The dialog is shown by `exec`, which a
    // test may replace (it answers as the dialog's exec would).
    void aMassModify();
    void setDialogRunner(std::function<int(TFMassSaleChanges &)> run) { m_run = std::move(run); }

    QTabWidget *lgRoot() const { return m_tabs; }
    QLineEdit *ETitre() const { return m_titre; }
    QPushButton *bSearch() const { return m_searchButton; }

protected:
    void showEvent(QShowEvent *event) override;
    void listRefreshed() override;

private:
    QWidget *makeSearchForm();
    void readForm();
    void writeForm();
    void fill(QComboBox *combo, const QString &sql);

    SalesFilter m_search;
    QTabWidget *m_tabs;
    QComboBox *m_imports = nullptr;
    QDateEdit *m_dateMin = nullptr;
    QDateEdit *m_dateMax = nullptr;
    QComboBox *m_distributeur = nullptr;
    QComboBox *m_pays = nullptr;
    QLineEdit *m_interprete = nullptr;
    QRadioButton *m_tsBoth = nullptr;
    QRadioButton *m_tsSupports = nullptr;
    QRadioButton *m_tsTitres = nullptr;
    QComboBox *m_projet = nullptr;
    QComboBox *m_typeDistributeur = nullptr;
    QRadioButton *m_streamAll = nullptr;
    QRadioButton *m_streamYes = nullptr;
    QRadioButton *m_streamNo = nullptr;
    QRadioButton *m_syncAll = nullptr;
    QRadioButton *m_syncYes = nullptr;
    QRadioButton *m_syncNo = nullptr;
    QLineEdit *m_titre = nullptr;
    QLineEdit *m_support = nullptr;
    QComboBox *m_tag = nullptr;
    QPushButton *m_searchButton = nullptr;
    QPushButton *m_toggleFilter = nullptr;
    std::function<int(TFMassSaleChanges &)> m_run;
};
