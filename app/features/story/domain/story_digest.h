#pragma once

#include "features/story/domain/story_records.h"

#include <QList>
#include <QString>
#include <optional>

// The chapter digest prompt, the excerpt that stands in for a long chapter, and the reading of a digest reply.
// A reply is the summary, then a line "<<<ENTITIES>>>", then "kind|name|other names|note" lines.

inline constexpr int kDigestPromptTextLimit = 30000;
inline constexpr int kSkimMinLength = 5001; // shorter chapters are always sent whole

// The prompt asking for one chapter's digest in the language named `languageLabel`. `skim` says the text is
// an excerpt from storySkimExcerpt; a blank title adds no title line.
QString chapterDigestPrompt(const QString &text, const std::optional<QString> &title, const QString &languageLabel,
                            bool skim);

// The opening and the ending of a long chapter around a "[…]" gap, each cut at a line break where one lies
// 2,000 to 3,000 characters in; none for a chapter of 5,000 characters or fewer, or when the two meet.
std::optional<QString> storySkimExcerpt(const QString &text);

// None when the reply has no summary; malformed entity lines are skipped, at most 40 read. Never skimmed.
std::optional<ChapterDigest> parseDigestReply(const QString &reply);

// One entity per thing, merged by any shared name (case-insensitive), in the order first seen.
QList<DigestEntity> mergeDigestEntities(const QList<ChapterDigest> &digests);

// A translated chapter's digest from its chunks' digests; none when a chunk gave none.
std::optional<ChapterDigest> digestFromParts(const QList<QList<ChapterDigest>> &parts);
