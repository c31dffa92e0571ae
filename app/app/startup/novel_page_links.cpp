/*
 * Forwards each novel page request, arguments unchanged, to one of two member sources, keeping no
 * result of its own.
 */
#include "app/startup/novel_page_links.h"

#include "core/state/app_scope.h"

void NovelPageQuickLinks::install()
{
    // Registered under the base type, which is the key for looking it up; the scope receives
    // ownership, and both member sources live inside this object.
    AppScope::instance().set<NovelQuickLinkSources>(std::make_unique<NovelPageQuickLinks>());
}

QCoro::Task<NovelCommentCount> NovelPageQuickLinks::commentCount(QString novelKey)
{
    // No co_await here: the member's task is handed straight back, so a failure inside it surfaces
    // where the caller awaits.
    return m_comments.commentCount(std::move(novelKey));
}

QCoro::Task<QList<NovelAlternate>> NovelPageQuickLinks::alternates(QString novelKey)
{
    return m_alternates.alternates(std::move(novelKey));
}

void NovelPageQuickLinks::showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex,
                                                    const QString &fromHost, const QString &title,
                                                    const QString &novelKey)
{
    m_alternates.showAlternateSourcesSheet(context, chapterCount, lastIndex, fromHost, title, novelKey);
}
