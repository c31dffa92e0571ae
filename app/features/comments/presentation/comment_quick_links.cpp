#include "features/comments/presentation/comment_quick_links.h"

#include "core/state/app_scope.h"
#include "features/comments/presentation/comments_list.h"

#include <QCoro/QCoroSignal>

QCoro::Task<NovelCommentCount> CommentQuickLinkSources::commentCount(QString novelKey)
{
    CommentsList::Handle list = CommentsList::watch(novelKey, std::nullopt);
    while (list->isLoading())
        co_await qCoro(list.get(), &CommentsList::changed);
    if (!list->state())
        std::rethrow_exception(list->error());
    co_return NovelCommentCount{int(list->state()->items.size()), list->state()->hasMore};
}

void installComments(const std::function<void(std::function<void()>)> &onPause,
                     const std::function<void(std::function<void()>)> &onResume)
{
    AppScope::instance().set<NovelQuickLinkSources>(std::make_unique<CommentQuickLinkSources>());
    onPause([] { CommentsList::suspendAll(); });
    onResume([] { CommentsList::resumeAll(); });
}
