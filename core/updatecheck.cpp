/*
 * Asks an installed reader for the latest version and raises an alert when it is newer than the
 * running one. The reader sits in one slot shared by the whole process, so it has to be installed
 * before run() for a check to take place.
 */
#include "core/updatecheck.h"

#include "core/coretexts.h"
#include "core/versiontext.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/toast.h"

namespace {

UpdateCheck::LatestVersionReader &reader()
{
    // Built on first use, so it exists even for a caller that runs during static initialisation.
    static UpdateCheck::LatestVersionReader instance;
    return instance;
}

} // namespace

void UpdateCheck::setLatestVersionReader(LatestVersionReader latestVersionReader)
{
    reader() = std::move(latestVersionReader);
}

bool UpdateCheck::isAvailable()
{
    return bool(reader());
}

UpdateCheck::Outcome UpdateCheck::run(bool checkAutoUpdate, const QString &baseUrl,
                                      const QString &programVersion, Notifier &notifier)
{
    Outcome outcome;
    if (!checkAutoUpdate || !reader() || baseUrl.isEmpty()) {
        outcome.latest = programVersion;
        return outcome;
    }
    // Keeps the text before the first TAB: "8.014<TAB>setup" gives "8.014".
    outcome.latest = reader()(baseUrl, TimeoutMs).section(QLatin1Char('\t'), 0, 0);
    if (outcome.latest.isEmpty() || !IsNewerVersion(outcome.latest, programVersion))
        return outcome;
    outcome.newer = true;
    outcome.notice = QString(CoreTexts::NewVersionAvailable).arg(outcome.latest);
    notifier.alert(CoreTexts::NewVersionTitle, outcome.notice, ui::Toast::LongDurationMs);
    return outcome;
}
