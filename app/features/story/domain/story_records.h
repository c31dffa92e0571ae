#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// What the story companion remembers of a chapter and of a hosted digest batch, with the JSON forms they are
// stored in. Plain values; a stored form that does not read back is simply absent, never an error.

// The seven kinds of named things a digest lists, in the order prompts name them.
const QStringList &digestEntityKinds();
// The kind of a stored or replied kind text: trimmed and lower-cased when it is one of the seven, else "other".
QString digestEntityKindOf(const QString &raw);

struct DigestEntity {
    QString kind = QStringLiteral("other"); // one of digestEntityKinds()
    QString name;                           // trimmed, never empty
    QStringList aliases;                    // other names, each trimmed and non-empty
    QString note;                           // one short line, may be empty

    // {"k", "n", "a" (only when there are aliases), "b" (only when there is a note)}
    QJsonObject toJson() const;
    // None unless an object with a non-blank "n"; a field of the wrong type makes it unreadable (see
    // ChapterDigest::decode, which drops the whole record then).
    static std::optional<DigestEntity> fromJson(const QJsonValue &value, bool *wrongType = nullptr);
    bool operator==(const DigestEntity &) const = default;
};

struct ChapterDigest {
    QString summary;              // trimmed, never empty
    QList<DigestEntity> entities; // in reply order
    bool skim = false;            // made from the opening and ending of a long chapter

    // {"s", "e" (always, maybe empty), "sk": true only when skimmed}, compact.
    QString encode() const;
    static std::optional<ChapterDigest> decode(const QString &stored);
    ChapterDigest skimmed() const
    {
        ChapterDigest copy = *this;
        copy.skim = true;
        return copy;
    }
    bool operator==(const ChapterDigest &) const = default;
};

// A hosted digest batch that was submitted and not collected yet.
struct StoryPendingBatch {
    QString id;
    QHash<QString, QPair<int, QString>> items; // "c<idx>" -> (chapter index, source hash of the text sent)
    QDateTime submittedAt;
    bool skim = false;

    QList<int> idxs() const; // ascending

    // {"id", "at" (UTC ISO 8601 ending in "Z"), "sk" (only when true), "i": {"c4": [4, "hash"], ...}}
    QString encode() const;
    // None when it does not parse or keeps no valid item; a missing or unreadable "at" reads as now.
    static std::optional<StoryPendingBatch> decode(const QString &stored);
    bool operator==(const StoryPendingBatch &) const = default;
};

// The hosted batch item id of a chapter: "c" and the index.
QString storyBatchItemId(int chapterIdx);

// (chapter index, digest) pairs, ascending by chapter where the engine hands them out.
using DigestList = QList<QPair<int, ChapterDigest>>;
