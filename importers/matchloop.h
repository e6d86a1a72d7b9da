#pragma once

#include "importers/identificationasker.h"

#include <QString>

#include <functional>

class Notifier;

// The loop of the support and title matching over the keys still unmatched: progress after
// each key, the window's pending events let through, a stop asked from outside (the window
// closing) honoured between keys. A key whose step fails ends the loop with a message that
// names the key; the keys before it keep their work.
class MatchLoop
{
public:
    struct Hooks
    {
        std::function<void(int position, int maximum)> progress;
        std::function<void()> processEvents;
        std::function<bool()> stopRequested;
    };

    enum class Step { Next, Stop };
    enum class End { Done, Stopped, Failed };

    // Runs step(0) ... step(count - 1); describe(i) names key i in the message of a failure.
    static End run(int count, const std::function<Step(int index)> &step,
                   const std::function<QString(int index)> &describe, const Hooks &hooks,
                   Notifier &notifier);

    // What a key does with the user's answer: Ok takes the chosen record (`id`), Create asks
    // for a new one, Skip leaves the key, Abort stops after it; any other answer throws
    // "Bouton inconnu !".
    static Step answer(const IdentificationAsker::Reply &reply, bool &create, int &id);

    // "%1 / %2" of the progress bar and the dialogs.
    static QString progressText(int position, int maximum);
    // The error of an answer the loop does not know.
    static QString unknownButton();
};
