/*
 * Builds the `tasks` row that the e-mail executor later reads, and sends nothing itself. send
 * loads the company and the beneficiary, has attributes write the JSON, adds the optional fixed
 * file and the mandatory PDF, then runs one insert. That insert comes last, so a missing company
 * or an unreadable PDF raises Error before anything is queued. The "smtp." names in the JSON must
 * stay equal to those EmailTaskExecutor::prepare looks up.
 */
#include "statements/envoyeremail.h"

#include "shared/rudid32.h"

#include "platform/db/connection.h"
#include "platform/db/param.h"
#include "platform/db/query.h"
#include "platform/db/result.h"
#include "platform/ui/languagemanager.h"

#include <QFile>
#include <QFileInfo>

namespace {

const ui::ResourceString NoPdf("@Decomptes.Msg_NoStatementPdf",
                               "Le relevé PDF \"%1\" ne peut pas être lu : %2");
const ui::ResourceString NoCompany("@Decomptes.Msg_NoCompanyMail", "La société %1 n'existe pas.");

// Writes one quoted JSON pair. Both places are filled by a single arg call, so a "%1" in a subject
// or template is kept literally.
QString member(const char *name, const QString &value)
{
    return QStringLiteral("\"%1\":\"%2\"").arg(QLatin1String(name), JsonEscape(value));
}

// Keeps the part before the first "¤" (U+00A4): "C:\a.pdf¤PDF" gives "C:\a.pdf". A text without
// the mark is returned whole.
QString beforeMark(const QString &text)
{
    const qsizetype mark = text.indexOf(QChar(0x00A4));
    return mark < 0 ? text : text.left(mark);
}

} // namespace

EnvoyerEmail::EnvoyerEmail(db::Connection &connection)
    : m_connection(connection)
{
}

// The trailing space lets send append its RETURNING clause directly. All eight placeholders need a
// binding, the unused third slot included.
QString EnvoyerEmail::insertSql()
{
    return QStringLiteral(
        "INSERT INTO tasks (tasktype, attributes, attachment1, attachment1filename, attachment2, "
        "attachment2filename, attachment3, attachment3filename) VALUES (:tasktype, :attributes, "
        ":attch1, :attch1filename, :attch2, :attch2filename, :attch3, :attch3filename) ");
}

QString EnvoyerEmail::fileNameOf(const QString &path)
{
    // The rightmost separator wins: in "C:\dir\a.pdf" they stand at 1, 2 and 6, so the name starts
    // at 7. With no separator the maximum is -1 and the whole path is returned.
    const qsizetype cut = std::max({path.lastIndexOf(QLatin1Char('\\')),
                                    path.lastIndexOf(QLatin1Char('/')),
                                    path.lastIndexOf(QLatin1Char(':'))});
    return path.mid(cut + 1);
}

QString EnvoyerEmail::attributes(const Company &company, const Beneficiary &beneficiary,
                                 int idSociete, const QString &subject, bool testMode)
{
    // A beneficiary without an address falls back to the company's test address even outside test
    // mode.
    const QString address = testMode || beneficiary.email.trimmed().isEmpty()
        ? company.debugAddress.trimmed()
        : beneficiary.email.trimmed();
    QStringList members;
    // The port is written as a bare number, without quotes; the executor's reader accepts both
    // forms.
    members << QStringLiteral("\"smtp.port\":%1").arg(company.port);
    members << member("smtp.host", company.host);
    members << member("smtp.username", company.username);
    // The password stays sealed in the company's row; the sender reads it there.
    members << member("smtp.password", QString());
    members << member("smtp.from", company.from);
    members << member("smtp.subject", subject);
    members << member("smtp.message", beneficiary.english ? company.templateEn : company.templateFr);
    members << QStringLiteral("\"smtp.to\":\"%1 <%2>\"")
                   .arg(JsonEscape(beneficiary.nom), JsonEscape(address));
    // Test mode drops the blind copy, so a trial message goes to the test address alone.
    if (!testMode && !company.bccAddress.trimmed().isEmpty())
        members << member("smtp.bcc", company.bccAddress.trimmed());
    members << member("benef.id", QString::number(beneficiary.id));
    members << member("benef.english",
                      beneficiary.english ? QStringLiteral("True") : QStringLiteral("False"));
    // This key is what leads the executor to the sealed password, since the password member above
    // is empty.
    members << member("smtp.idsociete", QString::number(idSociete));
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

int EnvoyerEmail::send(const ActionRow &row, const QString &subject, const QString &files,
                       bool testMode)
{
    db::Query companyQuery(
        "SELECT smtphost, smtpport, smtpusername, smtpfromemailaddress, smtptemplatefr, "
        "smtptemplateen, smtpdebugemailaddress, smtpbccemailaddress, smtpattachmentfile, "
        "smtpattachmentfileen FROM societes WHERE idsociete = :id");
    companyQuery.bind(QStringLiteral("id"), row.idsociete);
    const db::Result c = m_connection.exec(companyQuery);
    if (c.rowCount() == 0)
        throw Error(QString(NoCompany).arg(row.idsociete).toStdString());
    Company company;
    company.host = c.text(0, 0);
    company.port = c.toInt(0, 1);
    company.username = c.text(0, 2);
    company.from = c.text(0, 3);
    company.templateFr = c.text(0, 4);
    company.templateEn = c.text(0, 5);
    company.debugAddress = c.text(0, 6);
    company.bccAddress = c.text(0, 7);
    company.attachment = c.text(0, 8);
    company.attachmentNull = c.isNull(0, 8);
    company.attachmentEn = c.text(0, 9);
    company.attachmentEnNull = c.isNull(0, 9);

    db::Query benefQuery(
        "SELECT email, COALESCE(enanglais, false) FROM beneficiaires WHERE idbeneficiaire = :id");
    benefQuery.bind(QStringLiteral("id"), row.idbeneficiaire);
    const db::Result b = m_connection.exec(benefQuery);
    // A beneficiary with no row counts as French-speaking and without an address, so attributes
    // falls back to the company's test address.
    Beneficiary beneficiary{row.idbeneficiaire, row.nom, b.rowCount() > 0 ? b.text(0, 0) : QString(),
                            b.rowCount() > 0 && b.toBool(0, 1)};

    db::Query insert(insertSql() + QStringLiteral("RETURNING idtask"));
    insert.bind(QStringLiteral("tasktype"), QStringLiteral("EMAIL"));
    insert.bind(QStringLiteral("attributes"),
                attributes(company, beneficiary, row.idsociete, subject, testMode));

    const bool english = beneficiary.english;
    // The language picks the null flag, the path and, in attributes, the body template together,
    // so the three always match.
    const bool fixedNull = english ? company.attachmentEnNull : company.attachmentNull;
    const QString fixedPath = beforeMark(english ? company.attachmentEn : company.attachment);
    QFile fixed(fixedPath);
    // The fixed file is optional: a null column, an empty path, a missing file or one that cannot
    // be opened leads to a null first slot, and the e-mail is still queued.
    if (!fixedNull && !fixedPath.isEmpty() && QFileInfo(fixedPath).isFile()
        && fixed.open(QIODevice::ReadOnly)) {
        insert.bind(QStringLiteral("attch1"), db::Param::bytea(fixed.readAll()));
        insert.bind(QStringLiteral("attch1filename"), fileNameOf(fixedPath));
    } else {
        insert.bind(QStringLiteral("attch1"), db::Param::null(db::Param::Type::Bytea));
        insert.bind(QStringLiteral("attch1filename"), db::Param());
    }

    const QString pdfPath = beforeMark(files);
    QFile pdf(pdfPath);
    // Unlike the fixed file, the statement is required, so each of these cases raises Error. An
    // empty path is shown as "-" because no file was tried.
    if (pdfPath.isEmpty() || !QFileInfo(pdfPath).isFile() || !pdf.open(QIODevice::ReadOnly))
        throw Error(QString(NoPdf)
                        .arg(pdfPath, pdfPath.isEmpty() ? QStringLiteral("-") : pdf.errorString())
                        .toStdString());
    insert.bind(QStringLiteral("attch2"), db::Param::bytea(pdf.readAll()));
    insert.bind(QStringLiteral("attch2filename"), fileNameOf(pdfPath));
    insert.bind(QStringLiteral("attch3"), db::Param::null(db::Param::Type::Bytea));
    insert.bind(QStringLiteral("attch3filename"), db::Param());
    // The insert returns one row with one column, the new task's key.
    return m_connection.exec(insert).toInt(0, 0);
}
