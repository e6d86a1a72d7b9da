/*
 * Walks the keys of a matching run one by one and translates the user's replies into loop steps.
 * run() calls the step for each index until the count is reached, a stop is requested or a step
 * fails, and its result tells these endings apart.
 */
#include "importers/matchloop.h"

#include "platform/notifier/notifier.h"
#include "platform/ui/languagemanager.h"

#include <stdexcept>

namespace {

const ui::ResourceString KeyFailed("@MatchSales.KeyFailed",
                                   "La correspondance s'est arrêtée sur « %1 » : %2");
const ui::ResourceString UnknownButton("@MatchSales.UnknownButton", "Bouton inconnu !");

} // namespace

MatchLoop::End MatchLoop::run(int count, const std::function<Step(int)> &step,
                              const std::function<QString(int)> &describe, const Hooks &hooks,
                              Notifier &notifier)
{
    if (hooks.progress)
        hooks.progress(0, count);
    for (int i = 0; i < count; ++i) {
        if (hooks.stopRequested && hooks.stopRequested())
            return End::Stopped;
        Step next = Step::Next;
        try {
            next = step(i);
        } catch (const std::exception &e) {
            notifier.showError(QString(KeyFailed).arg(describe(i), QString::fromUtf8(e.what())));
            return End::Failed;
        }
        // Reported before the stop is honoured, so the key on which the user aborted is counted.
        // Three full steps report 0, 1, 2 and 3.
        if (hooks.progress)
            hooks.progress(i + 1, count);
        if (hooks.processEvents)
            hooks.processEvents();
        if (next == Step::Stop)
            return End::Stopped;
    }
    return End::Done;
}

// `create` and `id` are written only for their own answers, so the caller must initialise both;
// after Skip they are unchanged.
MatchLoop::Step MatchLoop::answer(const IdentificationAsker::Reply &reply, bool &create, int &id)
{
    switch (reply.answer) {
    case IdentificationAsker::Answer::Ok:
        id = reply.id;
        return Step::Next;
    case IdentificationAsker::Answer::Create:
        create = true;
        return Step::Next;
    case IdentificationAsker::Answer::Skip:
        return Step::Next;
    case IdentificationAsker::Answer::Abort:
        return Step::Stop;
    }
    // Reached only by a value outside the enumeration.
    throw std::runtime_error(unknownButton().toStdString());
}

QString MatchLoop::progressText(int position, int maximum)
{
    return QStringLiteral("%1 / %2").arg(position).arg(maximum);
}

QString MatchLoop::unknownButton()
{
    return UnknownButton;
}
