#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

class BookSync;
class SqlConnection;

// A library novel whose chapter count grew during an apply.
struct NewChapterGrowth {
    QString novelKey;
    QString title;
    qint64 added = 0;
    qint64 total = 0;

    bool operator==(const NewChapterGrowth &) const = default;
};

// What the apply needs from outside the database, read on the UI thread before it starts.
struct SyncApplyContext {
    // Novels open in a reader: their positions are left to the reader.
    QSet<QString> heldKeys;
    // Book marks take part only while book sync runs.
    bool bookSyncEnabled = false;
    QDateTime nowUtc;
    // The book shelf's share of the apply (its places only while book sync runs); none applies no book entry.
    BookSync *books = nullptr;
    bool full = false;
};

// What the caller does once the apply committed.
struct SyncApplyOutcome {
    QList<NewChapterGrowth> growths;
    // Finished novels that grew, and novels the user marked completed on another device: their places move to
    // the new last chapter without a notice.
    QStringList catchUps;
};

// Applies the library, progress, highlight, bookmark, book and customisation sections of a sync answer, in that order, on the
// database worker inside the caller's transaction. A section of the wrong type throws SyncFormatError before
// anything is written; any failure is meant to roll the whole transaction back. Local rows the answer does
// not mention stay; only tombstones remove rows.
SyncApplyOutcome applyLibrarySections(SqlConnection &conn, const QJsonObject &response, const SyncApplyContext &context);

// The log line that counts an answer's sections (the tombstones among the library entries too).
QString syncResponseSummary(const QJsonObject &response);
