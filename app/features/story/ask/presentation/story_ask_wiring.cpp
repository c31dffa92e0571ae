#include "features/story/ask/presentation/story_ask_wiring.h"

#include "features/reader/screen/reader_screen_seams.h"
#include "features/story/domain/story_ai.h"

void installStoryAsk()
{
    // Without the remote switch the menu has no ask entry at all (the note entry stays).
    if (!storySoFarRemoteEnabled())
        return;
    ReaderScreenHooks::instance().setActionHandler(QStringLiteral("selectionAsk"), [](const QVariantMap &context) {
        QVariantMap story = context;
        story.insert(QStringLiteral("quote"), context.value(QStringLiteral("text")).toString().trimmed());
        ReaderScreenHooks::instance().runAction(QStringLiteral("story"), story);
    });
}
