#include "features/novel/page/data/novel_quick_links.h"

#include "core/state/app_scope.h"

NovelQuickLinkSources &NovelQuickLinkSources::instance()
{
    return AppScope::instance().get<NovelQuickLinkSources>();
}

std::unique_ptr<NovelQuickLinkSources> NovelQuickLinkSources::create(AppScope &)
{
    return std::make_unique<NovelQuickLinkSources>();
}

QCoro::Task<NovelCommentCount> NovelQuickLinkSources::commentCount(QString)
{
    co_return NovelCommentCount{};
}

QCoro::Task<QList<NovelAlternate>> NovelQuickLinkSources::alternates(QString)
{
    co_return QList<NovelAlternate>{};
}

void NovelQuickLinkSources::showAlternateSourcesSheet(QObject *, int, int, const QString &, const QString &,
                                                      const QString &)
{
}
