#include "features/story/ask/presentation/story_ask_wiring.h"

#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/domain/story_ai.h"

void installStoryAsk()
{
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // Without the remote switch a reader's menu has no ask entry at all (the note entry stays).
    hooks.askOffered.install([] { return storySoFarRemoteEnabled(); });
    hooks.setActionHandler(QStringLiteral("selectionAsk"), [](const QVariantMap &context) {
        QVariantMap story = context;
        story.insert(QStringLiteral("quote"), context.value(QStringLiteral("text")).toString().trimmed());
        ReaderScreenHooks::instance().runAction(QStringLiteral("story"), story);
    });
}
