/*
 * Connects the comment lists with the rest of the application: the novel page's badge gets its
 * count from a watched list, and start-up registers the reader's comments action, the
 * end-of-chapter card and the pause and resume callbacks.
 */
#include "features/comments/presentation/comment_quick_links.h"

#include "features/comments/presentation/comments_list.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "shared/components/qml_opener.h"

#include "core/platform/signal_wait.h"

QCoro::Task<NovelCommentCount> CommentQuickLinkSources::commentCount(QString novelKey)
{
    CommentsList::Handle list = CommentsList::watch(novelKey, std::nullopt);
    // The signal tells only that something changed, so the loading state is tested again after
    // each one. The local handle keeps the list watched during the wait.
    while (list->isLoading()) {
        auto changing = nextSignal(list.get(), &CommentsList::changed);
        co_await changing;
    }
    // A list that finished loading without a state holds an error, which goes on to the caller.
    if (!list->state())
        std::rethrow_exception(list->error());
    // Counts loaded items only: 20 loaded with more to come gives 20 and true, not the novel's
    // total.
    co_return NovelCommentCount{int(list->state()->items.size()), list->state()->hasMore};
}

void installComments(const std::function<void(std::function<void()>)> &onPause,
                     const std::function<void(std::function<void()>)> &onResume)
{
    // The reader's comments action opens the current chapter's comments; its continuous reader shows the card
    // after each chapter.
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.setActionHandler(QStringLiteral("comments"), [](const QVariantMap &context) {
        // A missing familyKey reads as an empty string, so the action then does nothing.
        if (context.value(QStringLiteral("familyKey")).toString().isEmpty() ||
            context.value(QStringLiteral("chapterIdx")).toInt() < 0)
            return;
        // The names c.chapterIdx and c.familyKey inside the QML text must match the context's
        // keys; the C++ compiler cannot check them.
        callQmlOpener(context, "velmoraCommentsOpener",
                      QByteArrayLiteral("import QtQml\nimport Velmora.Comments\nQtObject {\n"
                                        "  function open(host, c) {\n"
                                        "    CommentSheets.showChapterCommentsSheet(host, c.chapterIdx, c.familyKey)\n"
                                        "  }\n}\n"),
                      "open", QStringLiteral("Comments"));
    });
    hooks.setEndCommentsCard(QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Comments/ChapterEndComments.qml")));
    // Both callbacks capture nothing, so they can be kept and called long after this function
    // returns.
    onPause([] { CommentsList::suspendAll(); });
    onResume([] { CommentsList::resumeAll(); });
}
