/*
 * Holds the one set of hooks the story views share and words a failed run: the failure is rethrown
 * to learn its type, then turned into a localised message.
 */
#include "features/story/presentation/story_ui_hooks.h"

#include "features/ai/domain/ai_error.h"
#include "l10n/localizations.h"

#include <stdexcept>

StoryUiHooks &StoryUiHooks::instance()
{
    static StoryUiHooks hooks;
    return hooks;
}

QString storyFailureText(const std::exception_ptr &failure)
{
    const StoryUiHooks &hooks = StoryUiHooks::instance();
    const bool ownKey = hooks.ownKeyStored && hooks.ownKeyStored();
    const AppLocalizations &catalogue = CurrentLocalizations::instance().catalogue();
    try {
        // The failure must not be null: rethrowing needs a real exception.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return aiErrorMessage(catalogue, e, ownKey);
    } catch (...) {
        return aiErrorMessage(catalogue, std::runtime_error("unknown"), ownKey);
    }
}
