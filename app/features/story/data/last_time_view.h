#pragma once

#include "features/story/domain/story_horizon.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the welcome-back card shows when a novel is resumed.
struct LastTimeView {
    StoryHorizon horizon;
    QList<int> sessionChapters; // of the last reading day, ascending
    int chapterNumber = 0;      // one-based, the chapter being resumed
    QStringList paragraphs;     // last seen, at most two
    std::optional<QString> storedRecap;
    std::optional<QString> storyLang; // the engine's language when the recap was looked up
    std::optional<QString> highlight;
    QStringList cast;

    bool isEmpty() const { return !storedRecap && paragraphs.isEmpty() && !highlight; }
};

struct LastTimeQuery {
    int chapterIdx = 0;
    QString content;
    QString familyKey;
    double scrollShare = 0.0;
    bool operator==(const LastTimeQuery &) const = default;
};

// The view of a resumed chapter: the paragraphs at the scroll share (the previous chapter's end when resuming
// at a chapter's very start), the session's newest highlight and cast, and the stored recap of the session
// while its digests are unchanged (only with the companion switched on). `todayKey`: yyyymmdd of today.
QCoro::Task<LastTimeView> lastTimeViewFor(LastTimeQuery query, int todayKey);
