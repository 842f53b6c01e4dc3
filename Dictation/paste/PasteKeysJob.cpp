#include "Dictation/paste/PasteKeysJob.h"

#include "Dictation/paste/HotkeyRelease.h"
#include "Dictation/platform/KeyPoster.h"
#include "Dictation/platform/Workspace.h"
#include "DictationKit/PasteChord.h"
#include "DictationKit/PasteFocus.h"

PasteKeysRun runPasteKeys(const PasteKeysDevices& services,
                          const std::optional<FocusTarget>& target, PasteMethod method,
                          std::uint64_t releaseMask) {
    Clock& clock = services.main.clock();
    PasteKeysRun run;
    run.hotkeyMs = HotkeyRelease::wait(*services.modifiers, clock, releaseMask);

    const std::int64_t focusStart = clock.nowMs();
    services.main.sync([&] {
        Workspace& workspace = *services.workspace;
        run.sameFocus =
            PasteFocus::unchanged(target, workspace.frontmostApplication(), workspace.tellsFocus());
    });
    run.focusMs = clock.nowMs() - focusStart;
    if (!run.sameFocus) {
        return run;
    }

    const std::int64_t chordStart = clock.nowMs();
    for (const KeyStep& step : PasteChord::steps(method)) {
        // A step whose event cannot be made is skipped, pause included.
        if (services.keys->post(step) && step.waitAfterMs > 0) {
            clock.sleepMs(step.waitAfterMs);
        }
    }
    run.postedAt = clock.nowMs();
    run.chordMs = run.postedAt - chordStart;
    return run;
}
