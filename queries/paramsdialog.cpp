/*
 * Builds a form with one input per query parameter and carries the entered values back into the
 * query and the parameter list. The constructor picks a widget by the parameter's type and fills
 * it from the default; bindTo() later recognises the type again from the widget's class. The two
 * are linked by position alone, so the parameter list must keep its order between them. prompt()
 * runs the whole sequence: build, show, and bind only on acceptance.
 */
#include "queries/paramsdialog.h"

#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <limits>

namespace {
const ui::ResourceString rsCaption("@qorvQueryEditor.ParamsCaption",
                                   "Renseigner les paramètres...");
const ui::ResourceString rsCancel("@qorvQueryEditor.ParamsCancel", "Annuler");
const ui::ResourceString rsOk("@qorvQueryEditor.ParamsOk", "Ok");
const ui::ResourceString rsNoDate("@qorvQueryEditor.NoDate", "(aucune)");

// Height in pixels of one parameter line; the window adds two more for the buttons, so three
// parameters give (3 + 2) * 24 = 120 pixels.
constexpr int Row = 24;
constexpr int Width = 600;
} // namespace

ParamsDialog::ParamsDialog(const QList<TSQLParam> &params, const TLookupList &lookups,
                           db::Connection &connection, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(rsCaption);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    const int n = int(params.size());
    setFixedSize(Width, (n + 2) * Row);
    for (int i = 0; i < n; ++i) {
        const TSQLParam &param = params[i];
        auto *label = new QLabel(param.libelle, this);
        label->setGeometry(10, i * Row + 10 - 4, 330, 20);
        const Variant &value = param.defaultValue;
        const bool known = !value.isNullOrEmpty();
        QWidget *input = nullptr;
        if (param.typ == QLatin1String("str")) {
            auto *edit = new QLineEdit(this);
            if (known)
                edit->setText(value.toString());
            edit->setGeometry(350, i * Row + 3, Width - 10 - 350, 22);
            input = edit;
        } else if (param.typ == QLatin1String("int")) {
            auto *spin = new QSpinBox(this);
            // The range is set before the value because a spin box starts at 0 to 99 and would
            // clamp a default outside it. A default text that is no integer becomes 0.
            spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
            if (known)
                spin->setValue(value.toString().trimmed().toInt());
            spin->setGeometry(350, i * Row + 3, 120, 22);
            input = spin;
        } else if (param.typ == QLatin1String("dbl")) {
            auto *spin = new QDoubleSpinBox(this);
            spin->setRange(-1e15, 1e15);
            // Two decimals also apply to the default: 1.234 is held, and later bound, as 1.23.
            spin->setDecimals(2);
            if (known)
                spin->setValue(value.toDouble());
            spin->setGeometry(350, i * Row + 3, 120, 22);
            input = spin;
        } else if (param.typ == QLatin1String("dat")) {
            auto *date = new QDateEdit(this);
            date->setCalendarPopup(true);
            date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
            // The minimum stands for "no date".
            date->setMinimumDate(QDate(1899, 12, 30));
            date->setSpecialValueText(rsNoDate);
            // Starts at the minimum, which shows the "no date" text; otherwise the field would
            // open on Qt's own initial date and a parameter without a default would be bound to
            // it. bindTo() turns the minimum into NULL.
            date->setDate(date->minimumDate());
            if (known && !value.toString().isEmpty())
                date->setDate(value.toDateTime().date());
            date->setGeometry(350, i * Row + 3, 120, 22);
            input = date;
        } else if (param.typ == QLatin1String("boo")) {
            auto *check = new QCheckBox(this);
            if (known)
                check->setChecked(value.toBool());
            check->setGeometry(350, i * Row + 3, 22, 22);
            input = check;
        } else if (const TLookup *lookup = lookups.findByName(param.typ)) {
            // Runs while the dialog is being built, so an error thrown here leaves the constructor
            // before anything is shown.
            auto rows = std::make_shared<db::Result>(connection.exec(lookup->sql));
            auto *combo = new QComboBox(this);
            combo->setMaxVisibleItems(20);
            // The blank first entry carries an invalid QVariant, which bindTo() reads as "nothing
            // chosen" and binds as NULL.
            combo->addItem(QString(), QVariant());
            const int id = rows->column(u"id");
            // The editor's lookups name their list column "name", the program's "nom".
            const int name =
                rows->columnIndex(u"name") >= 0 ? rows->column(u"name") : rows->column(u"nom");
            for (int row = 0; row < rows->rowCount(); ++row)
                combo->addItem(rows->text(row, name), rows->toInt(row, id));
            if (known && !value.toString().isEmpty()) {
                // The default is the id of a row, not its position: a default of 7 selects the
                // entry whose id is 7. If no row has that id, the blank entry stays current and
                // the parameter will be bound as NULL.
                const int at = combo->findData(value.toString().toInt());
                if (at >= 0)
                    combo->setCurrentIndex(at);
            }
            combo->setGeometry(350, i * Row + 3, 200, 22);
            m_lookupRows.append(rows);
            input = combo;
        } else {
            Notifier::current().showWarning(QStringLiteral("Lookup %1 not found").arg(param.typ));
        }
        // Naming the widget after the parameter lets findChild() reach it by that name.
        if (input)
            input->setObjectName(param.name);
        // Appended even when it is nullptr, so that index i in m_editors still belongs to
        // params[i]; skipping it would shift the later values onto the wrong parameters.
        m_editors.append(input);
    }
    auto *cancel = new QPushButton(rsCancel, this);
    cancel->setGeometry(10, n * Row + 10, 90, 26);
    auto *ok = new QPushButton(rsOk, this);
    ok->setGeometry(Width - 10 - 90, n * Row + 10, 90, 26);
    // Pressing Enter in the dialog triggers "Ok".
    ok->setDefault(true);
    setFixedSize(Width, (n + 2) * Row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

ParamsDialog::~ParamsDialog() = default;

void ParamsDialog::bindTo(QList<TSQLParam> &params, db::Query &query) const
{
    for (int i = 0; i < params.size(); ++i) {
        TSQLParam &param = params[i];
        // value() yields nullptr past the end, and qobject_cast passes nullptr through, so a
        // parameter without an input falls to the last branch. The widget classes tested do not
        // derive from one another, so the order of the tests does not matter.
        QWidget *input = m_editors.value(i);
        if (auto *edit = qobject_cast<QLineEdit *>(input)) {
            query.bind(param.name, edit->text());
            param.defaultValue = edit->text();
        } else if (auto *spin = qobject_cast<QSpinBox *>(input)) {
            query.bind(param.name, spin->value());
            param.defaultValue = spin->value();
        } else if (auto *real = qobject_cast<QDoubleSpinBox *>(input)) {
            query.bind(param.name, real->value());
            param.defaultValue = real->value();
        } else if (auto *date = qobject_cast<QDateEdit *>(input)) {
            // Equal to the minimum means the field was left on "no date". The query gets a NULL
            // typed as a date, and the stored default is emptied so that the next dialog opens
            // without a date too.
            if (date->date() <= date->minimumDate()) {
                query.bind(param.name, db::Param::null(db::Param::Type::Date));
                param.defaultValue = Variant::null();
            } else {
                const DateTime value = DateTime::fromDate(date->date());
                query.bind(param.name, db::Param::date(value));
                param.defaultValue = value;
            }
        } else if (auto *check = qobject_cast<QCheckBox *>(input)) {
            query.bind(param.name, check->isChecked());
            param.defaultValue = check->isChecked();
        } else if (auto *combo = qobject_cast<QComboBox *>(input)) {
            const QVariant key = combo->currentData();
            // Entry data is the row's id; the blank entry has none and gives an integer-typed
            // NULL.
            if (key.isValid()) {
                query.bind(param.name, key.toInt());
                param.defaultValue = key.toInt();
            } else {
                query.bind(param.name, db::Param::null(db::Param::Type::Int4));
                param.defaultValue = Variant::null();
            }
        } else if (param.typ.startsWith(QLatin1String("lu_"))) {
            // A lookup type that names no registered lookup has no input: NULL.
            query.bind(param.name, db::Param::null(db::Param::Type::Int4));
        }
    }
}

bool ParamsDialog::prompt(QList<TSQLParam> &params, const TLookupList &lookups,
                          db::Connection &connection, db::Query &query, QWidget *parent)
{
    ParamsDialog dialog(params, lookups, connection, parent);
    // Cancelling returns before bindTo(), so both the query and the stored defaults stay as they
    // were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.bindTo(params, query);
    return true;
}
