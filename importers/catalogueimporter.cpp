/*
 * Runs one catalogue import from the chosen format to the committed transaction. run() turns away
 * a missing format first, then hands read() to runImportTransaction, and read() passes on the
 * result of the reader picked by format and file suffix. The readers and the run report to the
 * same ImportProgress, so it is reset before each run.
 */
#include "importers/catalogueimporter.h"

#include "importers/cataloguereaders.h"
#include "importers/importtransaction.h"

#include "platform/db/connection.h"
#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <QFileInfo>

namespace {

const ui::ResourceString ChooseFormat("@ImportTitresBelieve.Err_YouMustChooseAnImportFormat",
                                      "Vous devez choisir un format de fichier");
const ui::ResourceString AlertCaption("@ImportTitresBelieve.Alert_Caption",
                                      "Import titres Believe/IDOL");

} // namespace

// m_run takes a reference to m_progress, which is declared before it and so is already built.
CatalogueImporter::CatalogueImporter(db::Connection &connection, Notifier &notifier)
    : m_connection(connection)
    , m_notifier(notifier)
    , m_run(connection, notifier, m_progress)
{
}

bool CatalogueImporter::read(Format format, const QString &fileName)
{
    CatalogueReaders readers(m_run, m_progress, m_notifier);
    switch (format) {
    case Format::Believe: {
        // The suffix decides without case: "LIST.XLSX" goes to the workbook reader, while
        // "list.csv" or a name with no suffix is read as text.
        const QString extension = QFileInfo(fileName).suffix().toLower();
        if (extension == QLatin1String("xls") || extension == QLatin1String("xlsx"))
            return readers.ImportBelieveSheet(fileName);
        return readers.ImportBelieveExtendedSheet(fileName);
    }
    case Format::Idol:
        return readers.ImportIdolXml(fileName);
    case Format::Universal:
        return readers.ImportUniversalSheet(fileName);
    case Format::None:
        break;
    }
    return false;
}

bool CatalogueImporter::run(Format format, const QString &fileName)
{
    if (format == Format::None) {
        m_notifier.showMessage(ChooseFormat);
        return false;
    }
    m_progress.reset();
    m_running = true;
    const bool committed = runImportTransaction(m_connection, m_notifier, [&] {
        try {
            return read(format, fileName);
        } catch (...) {
            // The caches go first, then the same exception travels on to the transaction.
            m_run.abandon();
            throw;
        }
    });
    m_running = false;
    if (committed)
        m_notifier.alert(AlertCaption, m_run.summary());
    return committed;
}
