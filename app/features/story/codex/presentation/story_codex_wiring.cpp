/*
 * Hooks the codex into the story sheet: each question loads the codex of the family key afresh and
 * is answered by comparing the text with its entries.
 */
#include "features/story/codex/presentation/story_codex_wiring.h"

#include "features/story/codex/story_codex_source.h"
#include "features/story/presentation/story_ui_hooks.h"

#include <algorithm>

void installStoryCodex()
{
    // The arguments come by value and so stay alive in the coroutine while the codex loads.
    StoryUiHooks::instance().namesCodexEntry = [](QString familyKey, QString text) -> QCoro::Task<bool> {
        auto loading = loadStoryCodex(familyKey);
        const StoryCodex codex = co_await loading;
        co_return std::any_of(codex.entries.begin(), codex.entries.end(),
                              [&](const CodexEntry &entry) { return entry.matches(text); });
    };
}
