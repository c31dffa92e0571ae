#pragma once

#include "features/tts/domain/multi_voice/dialogue_segmenter.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// A character as attribution sees it: its id (a slug, see castIdFor), name, other names and gender
// ("m", "f" or "u").
struct CastEntry {
    QString id;
    QString name;
    QStringList aliases;
    QString gender = QStringLiteral("u");

    // The name followed by the aliases.
    QStringList names() const;
    bool operator==(const CastEntry &) const = default;
};

// Who says one quote. Equal when speaker and emotion are; the source does not count.
struct LineAttribution {
    QString speaker;
    std::optional<QString> emotion;
    QString source; // "ai", "heuristic" or "user"

    bool operator==(const LineAttribution &other) const
    {
        return speaker == other.speaker && emotion == other.emotion;
    }
    QString toString() const;
};

struct ChapterAttribution {
    QMap<int, LineAttribution> lines;
    QList<CastEntry> newCast;
    // Lines per speaker, "narrator" and "unknown" not counted.
    QHash<QString, int> lineCounts;
};

// Every quote's speaker: the user's override first, then the AI's line, then the speech tags, turn-taking and
// open quotes of the text. Characters named next to a speech verb and not yet known are added to newCast.
ChapterAttribution attributeChapter(const QMap<int, LineAttribution> &aiLines, const QList<CastEntry> &knownCast,
                                    const SegmentedChapter &chapter, const QMap<int, QString> &overrides,
                                    const QStringList &paragraphs);

// A character's id from its name: lower case, runs of anything but letters, marks and digits as one "_", no
// "_" at either end; "character" when nothing is left.
QString castIdFor(const QString &name);
