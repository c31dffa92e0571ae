#pragma once

#include "features/comments/presentation/comment_quick_links.h"
#include "features/library_updates/alternate_quick_links.h"

// The novel page's chips come from two features: the Discussions count from the comment lists and "Other
// sources" from the service's alternates. The page asks one source for both, so this one serves each from its
// own feature (installed once, at start).
class NovelPageQuickLinks : public NovelQuickLinkSources
{
public:
    static void install();
    QCoro::Task<NovelCommentCount> commentCount(QString novelKey) override;
    QCoro::Task<QList<NovelAlternate>> alternates(QString novelKey) override;
    void showAlternateSourcesSheet(QObject *context, int chapterCount, int lastIndex, const QString &fromHost,
                                   const QString &title, const QString &novelKey) override;

private:
    CommentQuickLinkSources m_comments;
    AlternateQuickLinkSources m_alternates;
};
