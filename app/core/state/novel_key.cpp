/*
 * Classifies novel keys by their case-sensitive prefix alone, without checking what follows it.
 */
#include "core/state/novel_key.h"

bool isLocalNovel(const QString &key)
{
    return key.startsWith(QLatin1String("local:"));
}

bool isSyncableNovelKey(const QString &key)
{
    return !key.startsWith(QLatin1String("book:")) && !isLocalNovel(key);
}

bool isNovelUpdatesNovelKey(const QString &key)
{
    return key.startsWith(QLatin1String("novelupdates:"));
}

bool hasCommunityComments(const QString &key)
{
    // Unlike isSyncableNovelKey, which accepts an empty key, this answers false for one.
    return !key.isEmpty() && !key.startsWith(QLatin1String("book:")) && !isLocalNovel(key);
}
