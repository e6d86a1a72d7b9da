/*
 * Builds the date prompt around a date editor that starts at today; buildAskDialogLayout supplies
 * the prompt label and the two buttons.
 */
#include "core/tfaskdate.h"

#include "core/askdialoglayout.h"

#include <QDateEdit>

TFAskDate::TFAskDate(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Date input"));
    EDate = new QDateEdit(QDate::currentDate(), this);
    EDate->setCalendarPopup(true);
    EDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    const AskDialogLayout parts = buildAskDialogLayout(this, EDate);
    l1 = parts.prompt;
    bValidate = parts.validate;
    bCancel = parts.cancel;
}
