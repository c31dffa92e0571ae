#pragma once

#include "features/novel_search/domain/search_types.h"

// Orders hits by how well each title matches the query, best first; equal scores keep the given order. The
// input is not changed. Titles are compared word by word, tolerant of case, Latin accents, apostrophes, word
// prefixes and one typing error in words of five or more characters.
QList<NovelSearchResult> rankSearchHits(const QString &query, const QList<NovelSearchResult> &hits);

namespace SearchRanking {
// The words of a text: lower case, accents folded, apostrophes removed, split at non-letters/digits.
QStringList tokens(const QString &text);
// 0 to 4: 4 identical, 3.5-3.9 opening phrase, 3.0-3.4 inner or closing phrase, 2.0-2.9 every word found,
// below 0.9 some word missing.
double score(const QStringList &query, const QStringList &title);
bool withinOneEdit(const QString &a, const QString &b);
} // namespace SearchRanking
