#pragma once

#include "features/story/ask/story_ask.h"
#include "features/story/codex/story_codex.h"

#include <QCoro/QCoroTask>

class AppDatabase;

// The codex of a family key as it stands now: the horizon, the engine's digests inside it, the active glossary
// terms in the story language, the visible cast and the reader's notes. Nothing is kept.
QCoro::Task<StoryCodex> loadStoryCodex(QString familyKey);
// The same over an engine already made for the horizon, with the glossary, cast and notes given.
QCoro::Task<StoryCodex> storyCodexOf(StoryAi &ai, QList<CodexCastMember> cast, QList<CodexGlossaryTerm> glossary,
                                     QList<CharacterNote> notes);

// A short profile of an entry from the passages found for its first four names and the summaries of the
// chapters that name it (the first three and the last ten). An empty reply is StoryReplyUnreadable.
QCoro::Task<QString> storyProfile(StoryAi &ai, CodexEntry entry, AskSearch search);
