#pragma once

#include <QDebug>
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <optional>

// How far the reader has come in a novel: the furthest chapter reached and the part of it read. Every story
// feature asks it which chapters, and which part of the current one, it may use; nothing past it is ever sent
// to a model or shown.
struct StoryHorizon {
    int chapterIdx = -1;       // zero-based; -1 when nothing has been read
    double readFraction = 0.0; // of chapterIdx; 1.0 when finished

    static StoryHorizon none() { return {}; }

    // 0 <= i <= chapterIdx: the chapter being read counts even when unfinished.
    bool reaches(int chapterIdx) const;
    bool allowsFirstSeen(std::optional<int> chapterIdx) const;
    bool isFinished(int chapterIdx) const;
    // The last finished chapter, -1 when none.
    int lastFinished() const;
    // The part of the horizon chapter's text read so far: all of it when finished, nothing when not started,
    // else up to the last line break at or before the read share, trailing blanks dropped.
    QString readPartOf(const QString &text) const;

    bool operator==(const StoryHorizon &) const = default;
};

size_t qHash(const StoryHorizon &horizon, size_t seed = 0);
QDebug operator<<(QDebug debug, const StoryHorizon &horizon);

// The horizon of credited chapters and a reading position: the position unless a credit reaches it or beyond
// (then that credit, finished). The fraction is clamped to 0..1.
StoryHorizon storyHorizonOf(const QList<int> &credited, std::optional<int> progressIdx, double progressFraction);
