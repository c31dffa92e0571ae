/*
 * Cuts text into words, spreads a stretch of speech over them, and matches an engine's words with
 * the displayed ones. tokenizeWords supplies the offsets from which wordWeights measures words and
 * the gaps between them, and both speechWeight and estimateWordStarts build on those weights.
 * alignWords works on the bare texts: it matches equal words in order, rejects a poor match, then
 * fills the gaps between matches. Nothing here keeps state between calls.
 */
#include "features/tts/domain/word_timing.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

namespace {

// The lookahead stands before each single character, so a run of letters stops where an excluded
// script begins: "abc漢字" gives abc, 漢 and 字. An apostrophe joins only when a letter, mark or digit
// follows it, so a closing quote stays outside the word.
const QRegularExpression &wordPattern()
{
    // Written with the script names PCRE2 knows; the letter, mark and number classes keep their Unicode meaning.
    static const QRegularExpression re(
        QStringLiteral("[\\p{Han}\\p{Hiragana}\\p{Katakana}]"
                       "|(?:(?![\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}])[\\p{L}\\p{M}\\p{N}])+"
                       "(?:['\\x{2019}](?:(?![\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}])"
                       "[\\p{L}\\p{M}\\p{N}])+)*"),
        QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool hasAny(QStringView gap, QStringView chars)
{
    for (QChar c : gap)
        if (chars.contains(c))
            return true;
    return false;
}

QList<double> wordWeights(const QString &text, const QList<WordToken> &tokens)
{
    static const QString sentence = QStringLiteral(".!?\u2026\u3002\uFF01\uFF1F");
    static const QString clause = QStringLiteral(",;:\uFF0C\u3001\uFF1B\uFF1A");
    QList<double> weights;
    weights.reserve(tokens.size());
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        double weight = tokens[i].end - tokens[i].start;
        // The last word has no following gap and so gets no pause: "Hi, you." weighs 2 + 2 for the
        // first word and 3 for the second.
        if (i + 1 < tokens.size()) {
            const QStringView gap = QStringView(text).mid(tokens[i].end, tokens[i + 1].start - tokens[i].end);
            // Tested first, so a gap holding both kinds of mark adds 4, not 6.
            if (hasAny(gap, sentence))
                weight += 4.0;
            else if (hasAny(gap, clause))
                weight += 2.0;
        }
        weights.append(weight);
    }
    return weights;
}

QList<int> lcsMatch(const QStringList &s, const QStringList &d)
{
    const qsizetype n = s.size(), m = d.size();
    // Cell (i, j) holds the longest common run of words, gaps allowed, from s[i] and d[j] onwards.
    // The extra row and column stay zero, so the i + 1 and j + 1 lookups need no bounds check.
    std::vector<int> table(size_t((n + 1) * (m + 1)), 0);
    auto at = [&](qsizetype i, qsizetype j) -> int & { return table[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = s[i] == d[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    QList<int> out(n, -1);
    qsizetype i = 0, j = 0;
    while (i < n && j < m) {
        if (s[i] == d[j]) {
            out[i] = int(j);
            ++i;
            ++j;
        } else if (at(i + 1, j) < at(i, j + 1)) {
            ++j;
        } else {
            // A tie also lands here: the spoken word is given up and keeps -1.
            ++i;
        }
    }
    return out;
}

QList<int> greedyMatch(const QStringList &s, const QStringList &d)
{
    const qsizetype m = d.size();
    QList<int> out(s.size(), -1);
    qsizetype cursor = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (cursor >= m)
            break;
        // Looks at most 8 displayed words ahead. A miss leaves the cursor where it was, so one
        // unknown word doesn't use up displayed words that later ones may match.
        for (qsizetype j = cursor; j < std::min(cursor + 8, m); ++j) {
            if (s[i] == d[j]) {
                out[i] = int(j);
                cursor = j + 1;
                break;
            }
        }
    }
    return out;
}

// Gives each unmatched run the displayed words between its matched neighbours. With m = 4, 0 -1 -1
// 3 becomes 0 1 2 3; with too little room the last free word repeats, so 0 -1 -1 2 becomes 0 1 1
// 2.
void fillGaps(QList<int> &entries, int m)
{
    const qsizetype n = entries.size();
    qsizetype i = 0;
    while (i < n) {
        if (entries[i] != -1) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && entries[j] == -1)
            ++j;
        const int prev = i == 0 ? -1 : entries[i - 1];
        const int next = j == n ? m : entries[j];
        const int space = next - prev - 1;
        const int length = int(j - i);
        const bool edge = i == 0 || j == n;
        // A run at either end has a match on one side only, so it is filled only when the counts
        // agree exactly; otherwise it stays -1.
        if (!edge || space == length) {
            for (int k = 0; k < length; ++k) {
                const int value = space > 0 ? prev + 1 + std::min(k, space - 1) : std::max(prev, 0);
                entries[i + k] = std::clamp(value, 0, m - 1);
            }
        }
        i = j;
    }
}

} // namespace

QString WordToken::toString() const
{
    return QStringLiteral("WordToken(%1, %2, %3)").arg(start).arg(end).arg(text);
}

QList<WordToken> tokenizeWords(const QString &text)
{
    QList<WordToken> tokens;
    QRegularExpressionMatchIterator it = wordPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString word = match.captured(0);
        word.replace(QChar(0x2019), QLatin1Char('\''));
        // The offsets come from the match in the original text, so lower-casing can't shift them.
        tokens.append(WordToken{int(match.capturedStart(0)), int(match.capturedEnd(0)), word.toLower()});
    }
    return tokens;
}

QStringList wordTexts(const QList<WordToken> &tokens)
{
    QStringList out;
    out.reserve(tokens.size());
    for (const WordToken &token : tokens)
        out.append(token.text);
    return out;
}

double speechWeight(const QString &text, const QList<WordToken> &tokens)
{
    double sum = 0;
    for (double weight : wordWeights(text, tokens))
        sum += weight;
    return sum;
}

QList<double> estimateWordStarts(const QString &text, const QList<WordToken> &tokens, double seconds, double offset)
{
    if (tokens.isEmpty())
        return {};
    const QList<double> weights = wordWeights(text, tokens);
    double total = 0;
    for (double weight : weights)
        total += weight;
    QList<double> starts;
    starts.reserve(tokens.size());
    double before = 0;
    for (double weight : weights) {
        // A word starts after the share of time weighed out before it: weights 4 and 3 over 7
        // seconds from offset 1 give 1 and 5.
        starts.append(total > 0 ? offset + seconds * before / total : offset);
        before += weight;
    }
    return starts;
}

// A binary search, so the starts must ascend. Among equal starts the last wins: 0, 1, 1, 2 at t =
// 1 gives index 2.
int wordIndexAtTime(const QList<double> &starts, double t)
{
    int lo = 0, hi = int(starts.size()) - 1, answer = 0;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        if (t < starts[mid]) {
            hi = mid - 1;
        } else {
            answer = mid;
            lo = mid + 1;
        }
    }
    return answer;
}

std::optional<QList<int>> alignWords(const QStringList &spoken, const QStringList &displayed)
{
    const qsizetype n = spoken.size(), m = displayed.size();
    if (n == 0 || m == 0)
        return std::nullopt;
    // The exact table grows with n * m, so beyond 250000 pairs (500 by 500 words) the windowed
    // search takes over.
    QList<int> entries = n * m <= 250000 ? lcsMatch(spoken, displayed) : greedyMatch(spoken, displayed);
    const qsizetype matched = std::count_if(entries.begin(), entries.end(), [](int e) { return e != -1; });
    const qsizetype shorter = std::min(n, m);
    // Needs its own test: with one or two words the next one would let a total miss through.
    if (matched == 0)
        return std::nullopt;
    // Up to two misses are always forgiven, so 2 of 4 passes, while 5 of 10 falls below 60 percent
    // and fails.
    if (shorter - matched > 2 && double(matched) < 0.6 * double(shorter))
        return std::nullopt;
    fillGaps(entries, int(m));
    return entries;
}
