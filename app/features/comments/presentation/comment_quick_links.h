#pragma once

#include "features/novel/page/data/novel_quick_links.h"

// The novel page's Discussions badge: how many of the novel's comments its list has loaded.
class CommentQuickLinkSources : public NovelQuickLinkSources
{
public:
    QCoro::Task<NovelCommentCount> commentCount(QString novelKey) override;
};

// Puts the comment lists' pieces in place at start-up: the reader's comments action and card, and the live
// channels dropped while the application is away (`suspend` and `resume` are the lifecycle's registrations).
// The badge's source is served with the other quick links by the composition root.
void installComments(const std::function<void(std::function<void()>)> &onPause,
                     const std::function<void(std::function<void()>)> &onResume);
