/*
 * Scores each title against the query and sorts the hits by that score. rankSearchHits splits both
 * texts into folded words with tokens, and score tries the strongest kinds of match first, falling
 * back to a word-by-word comparison that uses withinOneEdit. The functions share no changing
 * state, so a growing list can be ranked again at any time.
 */
#include "features/novel_search/domain/search_ranking.h"

#include <algorithm>
#include <numeric>

namespace SearchRanking {
namespace {

// The two tables are paired by position: the letter at index n here becomes the one at index n in
// kFoldTo. Both must keep the same length, and only lower-case letters are needed because tokens
// lowers the text first.
const QString kFoldFrom = QStringLiteral("àáâãäåāăąèéêëēĕėęěìíîïĩīĭįòóôõöøōŏőùúûüũūŭůűųýÿçćčđďñńňśšťźżž");
const QString kFoldTo = QStringLiteral("aaaaaaaaaeeeeeeeeeiiiiiiiiooooooooouuuuuuuuuuyycccddnnnsstzzz");

bool isApostrophe(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QLatin1Char('`');
}

double bestWordMatch(const QString &word, const QStringList &title)
{
    double best = 0;
    for (const QString &token : title) {
        if (token == word)
            return 1;
        if (word.size() >= 3 && token.startsWith(word))
            return 1;
        // A near match earns only 0.8 and the loop goes on, since a later word may still match
        // fully. Short words are excluded because one edit turns many of them into a different
        // word.
        if (word.size() >= 5 && withinOneEdit(word, token))
            best = 0.8;
    }
    return best;
}

} // namespace

QStringList tokens(const QString &text)
{
    const QString lower = text.toLower();
    QStringList out;
    QString current;
    // Code points, so letters outside the basic plane count as letters.
    for (const uint cp : lower.toUcs4()) {
        char32_t c = cp;
        if (c < 0x10000) {
            const qsizetype at = kFoldFrom.indexOf(QChar(char16_t(c)));
            if (at >= 0)
                c = kFoldTo.at(at).unicode();
        }
        // Skipped without ending the word, so "Don't" gives "dont" and not "don" and "t".
        if (c < 0x10000 && isApostrophe(QChar(char16_t(c))))
            continue;
        const QChar::Category category = QChar::category(c);
        const bool wordChar = QChar::isLetter(c) || category == QChar::Number_DecimalDigit
                              || category == QChar::Number_Letter || category == QChar::Number_Other;
        if (wordChar) {
            current += QString::fromUcs4(&c, 1);
        } else if (!current.isEmpty()) {
            out << current;
            current.clear();
        }
    }
    // The last word has no separator after it and must be added here. Text written without blanks,
    // as in Chinese, stays one long word.
    if (!current.isEmpty())
        out << current;
    return out;
}

bool withinOneEdit(const QString &a, const QString &b)
{
    const qsizetype la = a.size(), lb = b.size();
    if (std::abs(la - lb) > 1)
        return false;
    qsizetype i = 0, j = 0;
    int edits = 0;
    while (i < la && j < lb) {
        if (a.at(i) == b.at(j)) {
            ++i;
            ++j;
            continue;
        }
        if (++edits > 1)
            return false;
        // After a mismatch only the longer text moves on, which treats its character as inserted;
        // with equal lengths both move, a substitution. Two swapped letters cost two edits, so
        // "form" and "from" do not match.
        if (la > lb)
            ++i;
        else if (lb > la)
            ++j;
        else {
            ++i;
            ++j;
        }
    }
    // Characters left at the end count as edits: "novel" and "novels" match throughout and leave
    // one, so the result is true.
    return edits + (la - i) + (lb - j) <= 1;
}

double score(const QStringList &q, const QStringList &t)
{
    if (q.isEmpty() || t.isEmpty())
        return 0;
    const QString qs = q.join(QLatin1Char(' ')), ts = t.join(QLatin1Char(' '));
    // Joining without blanks makes "one piece" equal to "onepiece".
    if (qs == ts || q.join(QString()) == t.join(QString()))
        return 4;
    // The share of the title that the query covers favours shorter titles within a tier: "dragon"
    // against "dragon king of war" has 1/4 and scores 3.5 + 0.4 * 0.25 = 3.6.
    const double coverage = q.size() < t.size() ? double(q.size()) / double(t.size()) : 1.0;
    if (ts.startsWith(qs + QLatin1Char(' ')))
        return 3.5 + 0.4 * coverage;
    if (ts.contains(QLatin1Char(' ') + qs + QLatin1Char(' ')) || ts.endsWith(QLatin1Char(' ') + qs))
        return 3.0 + 0.4 * coverage;
    double sum = 0;
    bool missing = false;
    for (const QString &word : q) {
        const double match = bestWordMatch(word, t);
        missing = missing || match == 0;
        sum += match;
    }
    const double average = sum / double(q.size());
    // One missing word keeps the result below 0.9, so such a title stays under those with every
    // word. "war dragon" against "dragon king of war" gives 2.0 + 0.9 * 0.5 * 1 = 2.45.
    return missing ? 0.9 * average : 2.0 + 0.9 * coverage * average;
}

} // namespace SearchRanking

QList<NovelSearchResult> rankSearchHits(const QString &query, const QList<NovelSearchResult> &hits)
{
    const QStringList q = SearchRanking::tokens(query);
    if (q.isEmpty() || hits.size() < 2)
        return hits;
    std::vector<std::pair<double, qsizetype>> scored;
    scored.reserve(size_t(hits.size()));
    for (qsizetype i = 0; i < hits.size(); ++i)
        scored.emplace_back(SearchRanking::score(q, SearchRanking::tokens(hits.at(i).title)), i);
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<NovelSearchResult> out;
    out.reserve(hits.size());
    for (const auto &entry : scored)
        out << hits.at(entry.second);
    return out;
}
