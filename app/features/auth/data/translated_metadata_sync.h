#pragma once

#include "features/auth/domain/metadata_switch_stamp.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

class SqlConnection;

// A novel's AI-translated metadata as override entries of the library sync: the switch that turns the
// translation of its title and synopsis on ("novel_ai_meta"), its translated title and synopsis in one language
// ("novel_tx", key "<novel>#<lang>") and its translated chapter titles in buckets of fifty ("chapter_tx", key
// "<novel>#<lang>#<bucket>"). Times are whole seconds; an item is pending while the service is not known to
// hold its latest time. Everything runs on the database worker.
namespace TranslatedMetadataSync {

inline constexpr int kBucketSize = 50;
inline constexpr int kMaxChapterTitle = 300;
// Translated rows go up in windows of this many items.
inline constexpr int kWindowItems = 50;

// Every item to send: switches, then titles and synopses, then chapter-title buckets.
QJsonArray pending(SqlConnection &conn);
// The items of one window the service accepted: their sync rows move up to the times sent.
void markPushed(SqlConnection &conn, const QJsonArray &entries);
// Takes an incoming override entry of one of the three kinds (true, whether or not anything was written);
// false for any other entry, which the customisation apply handles.
bool apply(SqlConnection &conn, const QJsonObject &entry, const QDateTime &nowUtc);

// The `fields` of an item from its cache rows (each with chapter_idx, kind, content_text, source_hash).
struct CacheRow {
    qint64 chapterIdx = -1;
    QString kind;
    QString text;
    QString sourceHash;
    qint64 createdSecs = 0;
};
QJsonObject novelTxFields(const QList<CacheRow> &rows);
QJsonObject chapterTxFields(const QList<CacheRow> &rows);

} // namespace TranslatedMetadataSync
