#pragma once

#include "features/story/domain/story_records.h"
#include "features/story/domain/story_horizon.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// What a question about the story came back with: the reply without its chapter citations, and the cited
// chapters (zero-based, inside the horizon, ascending, no repeats).
struct StoryAnswer {
    QString text;
    QList<int> cited;
    bool operator==(const StoryAnswer &) const = default;
};

// One passage the search found: one line, with "…" on each side where it does not reach the chapter's edge.
struct AskPassage {
    int chapterIdx = 0;
    QString text;
    bool operator==(const AskPassage &) const = default;
};

// A stored chapter text the passage search may read; `share` set: only that read fraction of it.
struct AskSearchFile {
    int idx = 0;
    QString path;
    std::optional<double> share;
};

inline constexpr int kAskContextBudget = 32000;
inline constexpr int kAskCurrentChapterTail = 6000;

// One list of the entities of many digests, in chapter order: the first-seen name and a known kind win, aliases
// gather, the newest note wins. `counts` (lower-cased name → mentions) is filled when given.
QList<DigestEntity> mergeStoryEntities(const QMap<int, ChapterDigest> &digests, QMap<QString, int> *counts = nullptr);
// At most four search terms: the names of the entities the question or quote names, else a short quote, else
// the question's capitalised words after its first.
QStringList askSearchTerms(const QList<DigestEntity> &entities, const QString &question, const QString &quote);
// The chapters whose digests name one of the entities, at most 14 spread evenly, ascending.
QList<int> askAboutChapters(const QMap<int, ChapterDigest> &digests, const QList<DigestEntity> &entities);
QString askPrompt(const QString &excerpts, int chapterNumber, const QString &langLabel, const QString &question,
                  const QString &quote);
// Strips the "[ch N]" citations out of a reply, keeping those inside the horizon.
StoryAnswer parseAskAnswer(const QString &reply, const StoryHorizon &horizon);

// About 700 characters centred on an offset, cut at word edges when one lies near.
QString askExcerptAround(const QString &text, int offset);
// Per term: where it is first mentioned, then its last mention in each of the last five chapters naming it.
QList<AskPassage> findAskPassages(const QList<AskSearchFile> &files, const QStringList &terms);
// The excerpt text of a prompt: the chapter being read (its last 6,000 characters), passages, chapter
// summaries and the people and places, in that order, under a 32,000-character budget.
QString buildAskContext(const QList<DigestEntity> &entities, const QMap<int, ChapterDigest> &digests,
                        const StoryHorizon &horizon, const QList<AskPassage> &passages, const QList<int> &extraIdxs,
                        const QList<int> &aboutIdxs = {}, std::optional<int> currentIdx = std::nullopt,
                        const QString &currentRead = {});
// The files a question may search: the downloaded chapters inside the horizon, each a stored translation in
// the story language where one exists, the chapter being read only up to the read position.
QList<AskSearchFile> askSearchFiles(const QList<std::pair<int, QString>> &downloaded,
                                    const QMap<int, QString> &translated, const StoryHorizon &horizon);
