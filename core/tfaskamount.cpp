/*
 * Builds the amount prompt around a spin box, which buildAskDialogLayout places with the prompt
 * label and the two buttons.
 */
#include "core/tfaskamount.h"

#include "core/askdialoglayout.h"

#include <QDoubleSpinBox>
#include <QLocale>

TFAskAmount::TFAskAmount(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Amount input"));
    EMontant = new QDoubleSpinBox(this);
    // The French locale gives a decimal comma in what is shown and typed.
    EMontant->setLocale(QLocale(QLocale::French, QLocale::France));
    EMontant->setDecimals(2);
    EMontant->setRange(-1e12, 1e12);
    EMontant->setGroupSeparatorShown(true);
    EMontant->setMinimumWidth(160);
    const AskDialogLayout parts = buildAskDialogLayout(this, EMontant);
    l1 = parts.prompt;
    bValidate = parts.validate;
    bCancel = parts.cancel;
}
