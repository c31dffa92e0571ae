#pragma once

#include <QString>

// Novel keys: the service's key of a web novel, "local:..." for a novel made on this device, "book:..." for an
// imported book wherever a novel key is expected. One rule for every feature that asks.
bool isLocalNovel(const QString &key);           // "local:..."
bool isSyncableNovelKey(const QString &key);     // takes part in server sync: neither "book:..." nor local
bool isNovelUpdatesNovelKey(const QString &key); // "novelupdates:..."
// Readers' comments live on the service's novels only: never on a book ("book:...") or a local novel.
bool hasCommunityComments(const QString &key);
