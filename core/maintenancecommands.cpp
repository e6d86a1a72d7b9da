/*
 * Repairs the links and codes of supports with single SQL statements, and exports the translations
 * table to a file. Each repair command takes its text from a static function and passes it to
 * run(), which turns an exception into false so that the success notice is skipped. The export
 * reports its own errors and gives back an empty path.
 */
#include "core/maintenancecommands.h"

#include "core/coretexts.h"
#include "core/translations.h"

#include "core/tdm.h"

#include "platform/db/connection.h"
#include "platform/db/dberror.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"
#include "platform/ui/toast.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const ui::ResourceString AskDedoublonnerTitreSupport(
    "@Main.Ask_DedoublonnerTitreSupport",
    "Cette procédure dédoublonne les titres présents dans les supports (qui apparaissent "
    "généralement lors des fusions de supports).\r\n\r\nVoulez-vous effectuer cette opération ?");

// Quotes a field only when it holds a TAB, a double quote or a line break; other text passes
// unchanged. For example, the text a"b becomes "a""b".
QString csvField(const QString &value)
{
    if (!value.contains(QLatin1Char('\t')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

MaintenanceCommands::MaintenanceCommands(TDM &dm, Notifier &notifier)
    : m_dm(dm)
    , m_notifier(notifier)
{
}

// A link is deleted when another one for the same title and support has a smaller key. With keys
// 5, 8 and 9, both 8 and 9 find a smaller partner and go, while 5 finds none and stays.
QString MaintenanceCommands::dedoublonneStatement()
{
    return QStringLiteral(
        "DELETE FROM titresupport WHERE idtitresupport IN ("
        " SELECT ts1.idtitresupport FROM titresupport ts1"
        " JOIN titresupport ts2 ON ts1.idtitre=ts2.idtitre AND ts1.idsupport=ts2.idsupport"
        " AND ts1.idtitresupport>ts2.idtitresupport )");
}

// NOT EXISTS rather than NOT IN: a NULL code among the support's codes would make NOT IN
// unknown for every row and add nothing.
QString MaintenanceCommands::missingEanStatement()
{
    // NULLIF makes an empty EAN count as NULL, so both are skipped. The check is made per support:
    // two supports sharing an EAN each get their own row, and a second run adds nothing for a
    // support that already has its code.
    return QStringLiteral(
        "INSERT INTO codes (codetype,code,idsupport,title,artist) "
        "SELECT 'UPC'::TEXT,s.codeean,s.idsupport,s.nom,s.interprete FROM supports s "
        "WHERE NULLIF(s.codeean,'') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM codes c "
        "WHERE c.idsupport=s.idsupport AND c.codetype='UPC' AND c.code=s.codeean)");
}

QString MaintenanceCommands::missingRefsStatement()
{
    return QStringLiteral(
        "INSERT INTO codes (codetype,code,idsupport,title,artist) "
        "SELECT 'REF'::TEXT,s.ref,s.idsupport,s.nom,s.interprete FROM supports s "
        "WHERE NULLIF(s.ref,'') IS NOT NULL AND NOT EXISTS (SELECT 1 FROM codes c "
        "WHERE c.idsupport=s.idsupport AND c.codetype='REF' AND c.code=s.ref)");
}

bool MaintenanceCommands::run(const QString &sql)
{
    try {
        // Shows the error itself, then raises it again.
        m_dm.ExecRequeteP(sql, {}, {});
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool MaintenanceCommands::dedoublonneTitreSupport()
{
    // Any answer other than Yes returns false before the database is touched.
    if (m_notifier.confirm(AskDedoublonnerTitreSupport, ConfirmButtons::YesCancel,
                           ConfirmStyle::Warning) != ConfirmResult::Yes)
        return false;
    return run(dedoublonneStatement());
}

bool MaintenanceCommands::addMissingEANUPC()
{
    if (!run(missingEanStatement()))
        return false;
    m_notifier.alert(CoreTexts::AddingEanTitle, CoreTexts::AddingDone, ui::Toast::LongDurationMs);
    return true;
}

bool MaintenanceCommands::addMissingRefs()
{
    if (!run(missingRefsStatement()))
        return false;
    m_notifier.alert(CoreTexts::AddingRefsTitle, CoreTexts::AddingDone, ui::Toast::LongDurationMs);
    return true;
}

QString MaintenanceCommands::translationsFolder()
{
    return Translations::userFolder();
}

// The rows are gathered in memory before the folder or file is touched, so a failed query leaves
// an earlier translations file as it was.
QString MaintenanceCommands::createTranslations(const QString &folder)
{
    QByteArray content("\xEF\xBB\xBF");
    content += "language\tcontext\ttoken\ttranslation\r\n";
    try {
        const db::Result rows = m_dm.PgConnection1().exec(
            QStringLiteral("SELECT language,context,token,translation FROM translations "
                           "ORDER BY language,context,token"));
        for (int row = 0; row < rows.rowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < 4; ++column)
                fields.append(csvField(rows.text(row, column)));
            content += fields.join(QLatin1Char('\t')).toUtf8() + "\r\n";
        }
    } catch (const db::DbError &e) {
        m_notifier.showError(e.message());
        return QString();
    }
    // mkpath also succeeds when the folder already exists, so repeated exports pass here.
    if (!QDir().mkpath(folder)) {
        m_notifier.showError(QString(CoreTexts::CannotMakeFolder).arg(folder));
        return QString();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("translations.csv"));
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a short
    // write or a full disk does not leave a truncated file under the final name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        m_notifier.showError(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return QString();
    }
    return path;
}
