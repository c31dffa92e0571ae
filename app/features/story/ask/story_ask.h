#pragma once

#include "features/story/ask/story_questions.h"
#include "features/story/domain/story_ai.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <functional>

// A passage search over a novel's chapters, given the terms.
using AskSearch = std::function<QCoro::Task<QList<AskPassage>>(QStringList terms)>;

// The engine's digests inside its horizon. The chapter being read keeps its digest only when that digest was
// made from a part of it (another text than the whole chapter now): a digest of the whole chapter would tell
// what the reader has not reached yet.
QCoro::Task<QMap<int, ChapterDigest>> storyDigestsInHorizon(StoryAi &ai);
// Answers a question from what the horizon allows: passages found for the question's terms, the chapter being
// read up to the reader's place, chapter summaries and the people and places it names.
QCoro::Task<StoryAnswer> askStory(StoryAi &ai, QString question, QString quote, AskSearch search);
// Up to three characters of the last finished chapters, the most mentioned first (from stored digests only).
QCoro::Task<QStringList> storyRecentPeople(StoryAi &ai);

// The search over the family's stored chapters (translations in the story language first) under the horizon,
// each run on a worker of its own.
AskSearch askSearchFor(QString familyKey, StoryHorizon horizon, QString lang);
// findAskPassages on a background thread; the files and terms are copied there.
QCoro::Task<QList<AskPassage>> runAskSearch(QList<AskSearchFile> files, QStringList terms);
