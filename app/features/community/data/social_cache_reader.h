#pragma once

#include "features/community/data/social_cache_store.h"

#include <QByteArrayView>
#include <optional>

// Reads the community cache's channel-list and channel-posts entries straight from their JSON text into records,
// without building a QJsonDocument first: opening a cached channel is then about the cost of parsing its text.
// The records and the refusals are those of SocialRecords' readers over the parsed document: the text must be
// one JSON object (UTF-8, nothing but blanks after it), a required member missing or null, a member of the
// wrong type or a time that does not parse refuses the whole entry (none), and unknown members are skipped.
namespace SocialCacheReader {

// {"items": [channel, ...], "fetched_at": time}.
std::optional<QList<SocialChannel>> channelList(QByteArrayView json);
// {"posts": [post, ...], "last_activity_at": time, "next_before": time, "fetched_at": time}.
std::optional<CachedChannelPosts> channelPosts(QByteArrayView json);

} // namespace SocialCacheReader
