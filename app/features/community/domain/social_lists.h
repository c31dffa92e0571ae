#pragma once

#include "features/community/data/social_records.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

// What a post or reply showed before an optimistic reaction flip, to put back when the service refuses it.
struct ReactionSnapshot {
    QHash<QString, qint64> prevCounts;
    QStringList prevMy;
};

// A fresh first page (newest first) merged into the posts shown: the new posts first, then every shown post in
// its place, replaced by its fresh copy when there is one. Posts gone from the service stay.
QList<SocialPost> mergePostsNewestFirst(const QList<SocialPost> &existing, const QList<SocialPost> &fresh);

// The user's reaction flipped at once: removed (every occurrence, its count down by one) when it is among the
// user's, else appended with its count up by one; a count below 1 leaves the map.
template <class Item>
ReactionSnapshot toggleReactionLocally(Item &item, const QString &emoji)
{
    ReactionSnapshot snapshot{item.reactions, item.myReactions};
    const bool had = item.myReactions.contains(emoji);
    if (had)
        item.myReactions.removeAll(emoji);
    else
        item.myReactions.append(emoji);
    const qint64 count = item.reactions.value(emoji, 0) + (had ? -1 : 1);
    if (count < 1)
        item.reactions.remove(emoji);
    else
        item.reactions.insert(emoji, count);
    return snapshot;
}

// The service's answer to a toggle: its counts replace the local ones and `added` decides the user's list.
template <class Item>
void applyReactionToggle(Item &item, bool added, const QHash<QString, qint64> &counts, const QString &emoji)
{
    if (added && !item.myReactions.contains(emoji))
        item.myReactions.append(emoji);
    else if (!added)
        item.myReactions.removeAll(emoji);
    item.reactions = counts;
}

template <class Item>
void revertReaction(Item &item, const ReactionSnapshot &snapshot)
{
    item.reactions = snapshot.prevCounts;
    item.myReactions = snapshot.prevMy;
}
