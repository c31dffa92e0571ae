/*
 * Connects the story views to the rest of the app. `registerStoryQml()` registers the QML types,
 * then hands the reader its "story" action, the addresses of two welcome-back cards and a check
 * for whether such a card has content, and gives the novel page its door. The reader and novel
 * page thus reach the story views through hooks and URLs, without including their types.
 */
#include "features/story/presentation/story_qml.h"

#include "features/story/data/last_time_view.h"
#include "features/story/presentation/last_time_card_model.h"
#include "features/novel/page/presentation/novel_page_doors.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "shared/components/now_playing.h"
#include "shared/components/qml_opener.h"
#include "shared/navigation/reader_location.h"

#include <QUrl>

QString StoryRulesQml::readerLocation(const QString &familyKey, int chapterIdx)
{
    return ReaderRoutes::readerLocation(familyKey, chapterIdx);
}

// Declared by hand because Qt's build tools generate this function for the Velmora.Story module.
extern void qml_register_types_Velmora_Story();

void registerStoryQml()
{
    qml_register_types_Velmora_Story();
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // A context with a `quote` opens the sheet on the 'ask' tab, and one without it opens on
    // 'recap'; `openName` is passed along in both cases. Jumping to a chapter needs the
    // `controller` and does nothing when the context has none. A search leaves through the
    // reader's own 'selectionSearch' action.
    hooks.setActionHandler(QStringLiteral("story"), [](const QVariantMap &context) {
        callQmlOpener(context, "velmoraStoryOpener",
                      QByteArrayLiteral(
                          "import QtQml\nimport Velmora.Reader.Screen\nimport Velmora.Story\nQtObject {\n"
                          "  function open(host, c) {\n"
                          "    const controller = c.controller\n"
                          "    StorySheets.showStorySoFarSheet(host, c.familyKey, {\n"
                          "      tab: c.quote ? 'ask' : 'recap', quote: c.quote || '', openName: c.openName || '',\n"
                          "      jump: idx => { if (controller) controller.navigation.goToChapter(idx) },\n"
                          "      search: text => ReaderScreenHooks.runAction('selectionSearch',\n"
                          "        { controller: controller, familyKey: c.familyKey, text: text })\n"
                          "    })\n  }\n}\n"),
                      "open", QStringLiteral("StorySoFar"));
    });
    hooks.setLastTimeCard(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Story/ReaderLastTimeCard.qml")));
    hooks.setLastTimeSheetCard(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Story/ReaderLastTimeSheet.qml")));
    // The card the reader offers in a sheet has something to show exactly when the card itself would.
    if (!hooks.lastTimeHasCard) {
        // Taken by value: the coroutine outlives the caller's state.
        hooks.lastTimeHasCard.install([](QString familyKey, int chapterIdx, QString content,
                                         double scrollShare) -> QCoro::Task<bool> {
            const LastTimeQuery query{chapterIdx, content, familyKey, scrollShare};
            // Uses the same query, day key and `shows()` rule as the card model, so the two agree
            // for equal inputs.
            auto looking = lastTimeViewFor(query, LastTimeCardModel::todayKey());
            const LastTimeView view = co_await looking;
            co_return LastTimeCardModel::shows(view);
        });
    }
    NovelPageDoors::setDoor(QStringLiteral("storySoFar"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Story/StorySoFarDoor.qml")));
}
