/*
 * Compares a source text with its AI reply and weaves the two together. The guards count letters,
 * marks and digits only, so punctuation and spacing cannot sway them, while the pairing works on
 * trimmed, non-blank lines. interleaveBilingual pairs equal counts by position and leaves
 * differing counts to alignParagraphs, which sees nothing but lengths. Translated lines carry
 * kTranslationLineMark, by which bilingualReaderToSource later tells the two kinds apart, so both
 * must be given the same translationFirst.
 */
#include "features/ai/domain/bilingual.h"

#include "shared/utils/source_url.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace {

// Marks count as well, since combining accents and vowel signs are parts of words in many scripts.
bool isWordChar(char32_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    return QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Calls `each` with every code point of the text.
template <class F>
void forEachCodePoint(QStringView text, F each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            each(QChar::surrogateToUcs4(c, text[i + 1]));
            ++i;
        } else {
            each(char32_t(c.unicode()));
        }
    }
}

void appendLower(QString &out, char32_t c)
{
    if (c < 0x80) {
        out += QChar(char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c));
        return;
    }
    const char32_t lower = QChar::toLower(c);
    if (QChar::requiresSurrogates(lower)) {
        out += QChar(QChar::highSurrogate(lower));
        out += QChar(QChar::lowSurrogate(lower));
    } else {
        out += QChar(char16_t(lower));
    }
}

// The text cut at blank lines, each piece lower-cased with everything but letters, marks and digits removed;
// empty pieces dropped. Plain loops: the guard runs on whole chapters.
QStringList normalisedParagraphs(const QString &text)
{
    QStringList out;
    QString piece;
    // A single line break does not end a piece, so a paragraph that the model wrapped differently
    // still equals its source.
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.trimmed().isEmpty()) {
            if (!piece.isEmpty())
                out << std::exchange(piece, QString());
            continue;
        }
        forEachCodePoint(line, [&piece](char32_t c) {
            if (isWordChar(c))
                appendLower(piece, c);
        });
    }
    if (!piece.isEmpty())
        out << piece;
    return out;
}

// The lower-cased runs of letters, marks and digits.
QStringList wordsOf(const QString &text)
{
    QStringList out;
    QString word;
    forEachCodePoint(text, [&](char32_t c) {
        if (isWordChar(c)) {
            appendLower(word, c);
        } else if (!word.isEmpty()) {
            out << std::exchange(word, QString());
        }
    });
    if (!word.isEmpty())
        out << word;
    return out;
}

qsizetype totalLength(const QStringList &pieces)
{
    qsizetype n = 0;
    for (const QString &p : pieces)
        n += p.size();
    return n;
}

int letterCount(const QString &text)
{
    int n = 0;
    forEachCodePoint(text, [&n](char32_t c) { n += isWordChar(c) ? 1 : 0; });
    return n;
}

// Leaves out the low half of each surrogate pair, so the alignment compares characters rather than
// UTF-16 units.
int codePoints(const QString &text)
{
    int n = int(text.size());
    for (const QChar c : text)
        if (c.isLowSurrogate())
            --n;
    return n;
}

// Tells whether the next paragraph can follow without a blank: after an ideographic full stop
// (U+3002) joinParagraphs adds none, after "." it adds one.
bool endsWideScript(const QString &text)
{
    if (text.isEmpty())
        return false;
    const char16_t c = text.back().unicode();
    return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFFEF);
}

QString joinParagraphs(const QStringList &paragraphs)
{
    QString out;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        if (i > 0 && !endsWideScript(out))
            out += QLatin1Char(' ');
        out += paragraphs.at(i);
    }
    return out;
}

QString translationLine(const QString &paragraph)
{
    return kTranslationLineMark + paragraph;
}

} // namespace

bool looksUntranslated(const QString &source, const QString &reply)
{
    const QStringList src = normalisedParagraphs(source);
    if (totalLength(src) < 200)
        return false;
    const QStringList rep = normalisedParagraphs(reply);
    const qsizetype r = totalLength(rep);
    if (r == 0)
        return false;
    const QSet<QString> srcSet(src.cbegin(), src.cend());
    qsizetype same = 0;
    for (const QString &p : rep)
        if (srcSet.contains(p))
            same += p.size();
    // Weighted by length, so short headings or names left as they were hardly matter: of a
    // 1000-letter reply, 800 letters in copied paragraphs are enough, however many short
    // paragraphs differ.
    if (double(same) / double(r) >= 0.8)
        return true;
    // The paragraph test misses a copy whose paragraphs were split, merged or slightly edited;
    // comparing single words still finds it.
    const QStringList srcWords = wordsOf(source);
    const QSet<QString> words(srcWords.cbegin(), srcWords.cend());
    qsizetype total = 0;
    qsizetype shared = 0;
    for (const QString &w : wordsOf(reply)) {
        total += w.size();
        if (words.contains(w))
            shared += w.size();
    }
    return total > 0 && double(shared) / double(total) >= 0.8;
}

bool polishLengthOk(const QString &source, const QString &reply)
{
    const int src = letterCount(source);
    if (src < 200)
        return true;
    // A source of 1000 letters accepts 600 to 1600. An empty reply gives 0 and fails, unless the
    // source was too short to be judged.
    const double ratio = double(letterCount(reply)) / double(src);
    return ratio >= 0.6 && ratio <= 1.6;
}

QStringList splitBodyParagraphs(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool isImageLine(const QString &line)
{
    const QString t = line.trimmed();
    // The object character alone, with no path behind it, is not a picture.
    if (t.startsWith(QChar(0xFFFC)))
        return !t.mid(1).trimmed().isEmpty();
    return chapterImageUrlFromLine(t).has_value();
}

// Blank lines stay, unlike in splitBodyParagraphs, so the paragraph breaks of the prompt text
// survive.
QString withoutImageLines(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n')))
        if (!isImageLine(line))
            kept << line;
    return kept.join(QLatin1Char('\n'));
}

namespace {

// Ten source paragraphs pair with 5 to 20 translated ones. Doubling instead of dividing keeps the
// test exact for odd counts.
bool countsCanPair(qsizetype s, qsizetype t)
{
    return s >= 1 && t >= 1 && 2 * s >= t && 2 * t >= s;
}

} // namespace

// Answers whether interleaveBilingual would give a text, without the cost of aligning. The two
// must keep the same conditions.
bool canPairBilingual(const QString &source, const QString &translated)
{
    const QStringList src = splitBodyParagraphs(source);
    const QStringList tgt = splitBodyParagraphs(translated);
    if (!countsCanPair(src.size(), tgt.size()))
        return false;
    if (src.size() != tgt.size())
        return std::any_of(src.cbegin(), src.cend(), [](const QString &p) { return !isImageLine(p); });
    return true;
}

std::optional<QString> interleaveBilingual(const QString &source, const QString &translated, bool translationFirst)
{
    // The reader asks again on every rebuild of its text; the same text objects give the remembered answer.
    struct Memo {
        QString source, translated;
        bool translationFirst = false;
        std::optional<QString> result;
        bool set = false;
    };
    // The memo holds copies of both strings, which keeps their buffers alive: a matching buffer is
    // therefore the same text, not a new one at a reused address. A caller that edits its string
    // detaches from the buffer and so misses the memo. Being thread_local, it needs no lock.
    static thread_local Memo memo;
    if (memo.set && memo.translationFirst == translationFirst && memo.source.isSharedWith(source)
        && memo.translated.isSharedWith(translated))
        return memo.result;

    auto compute = [&]() -> std::optional<QString> {
        const QStringList src = splitBodyParagraphs(source);
        const QStringList tgt = splitBodyParagraphs(translated);
        if (!countsCanPair(src.size(), tgt.size()))
            return std::nullopt;
        QStringList out;
        if (src.size() == tgt.size()) {
            for (qsizetype i = 0; i < src.size(); ++i) {
                // Pictures and lines the translation left unchanged appear once and without the
                // mark, so they read as source lines.
                if (isImageLine(src[i]) || src[i] == tgt[i]) {
                    out << src[i];
                } else if (translationFirst) {
                    out << translationLine(tgt[i]) << src[i];
                } else {
                    out << src[i] << translationLine(tgt[i]);
                }
            }
            return out.join(u'\n');
        }
        // With differing counts, positions no longer say which lines match, so the source pictures
        // are set aside and only the prose is aligned. The group indexes below refer to prose, not
        // to src.
        QStringList prose;
        for (const QString &p : src)
            if (!isImageLine(p))
                prose << p;
        if (prose.isEmpty())
            return std::nullopt;
        QList<int> srcLen, tgtLen;
        for (const QString &p : prose)
            srcLen << codePoints(p);
        for (const QString &p : tgt)
            tgtLen << codePoints(p);
        for (const AlignmentGroup &g : alignParagraphs(srcLen, tgtLen)) {
            QStringList lines;
            for (int j = g.targetStart; j < g.targetEnd; ++j)
                lines << translationLine(tgt[j]);
            // A translated paragraph with no source counterpart stands alone.
            if (g.sourceEnd == g.sourceStart) {
                out << lines;
                continue;
            }
            const QString joined = joinParagraphs(prose.mid(g.sourceStart, g.sourceEnd - g.sourceStart));
            // Only the first translated line goes above the source; further ones of the group
            // follow below it.
            if (translationFirst && !lines.isEmpty()) {
                out << lines.first() << joined << lines.mid(1);
            } else {
                out << joined << lines;
            }
        }
        return out.join(u'\n');
    };
    memo.result = compute();
    memo.source = source;
    memo.translated = translated;
    memo.translationFirst = translationFirst;
    memo.set = true;
    return memo.result;
}

// Finds the cheapest way to cut both lists into matching groups by dynamic programming: each cell
// (i, j) holds the lowest cost of grouping the first i source and first j translated paragraphs,
// and via remembers the move that led there. With either list empty, everything falls into one
// group.
QList<AlignmentGroup> alignParagraphs(const QList<int> &sourceLengths, const QList<int> &targetLengths)
{
    const int m = int(sourceLengths.size());
    const int n = int(targetLengths.size());
    if (m == 0 || n == 0)
        return {{0, m, 0, n}};
    QList<qint64> sp(m + 1, 0), tp(n + 1, 0);
    for (int i = 0; i < m; ++i)
        sp[i + 1] = sp[i] + sourceLengths[i];
    for (int j = 0; j < n; ++j)
        tp[j + 1] = tp[j] + targetLengths[j];
    // How much longer the translation is overall: 1000 source characters against 1500 give 1.5, so
    // a source paragraph of 100 is expected to become 150.
    const double ratio = (sp[m] == 0 || tp[n] == 0) ? 1.0 : double(tp[n]) / double(sp[m]);

    // One move takes di source and dj translated paragraphs. The penalty makes anything but one to
    // one pay for itself with a better length match.
    struct Move {
        int di, dj;
        double penalty;
    };
    static constexpr Move moves[] = {{1, 1, 0.0}, {2, 1, 2.3}, {1, 2, 2.3}, {1, 0, 4.5},
                                     {0, 1, 4.5}, {3, 1, 4.6}, {1, 3, 4.6}, {2, 2, 4.4}};
    constexpr double unreachable = std::numeric_limits<double>::infinity();
    const int width = n + 1;
    QList<double> cost((m + 1) * width, unreachable);
    QList<qint8> via((m + 1) * width, -1);
    cost[0] = 0.0;
    // Only cells near the diagonal are computed, to save time on long chapters. With 300
    // paragraphs on each side the band is 40, so row 150 covers columns 110 to 190. The last cell
    // is exempt, as the walk back starts there.
    const double band = std::abs(m - n) + 40;
    for (int i = 0; i <= m; ++i) {
        for (int j = 0; j <= n; ++j) {
            if (i == 0 && j == 0)
                continue;
            const bool last = i == m && j == n;
            if (!last && std::abs(j - double(i) * n / m) > band)
                continue;
            double best = unreachable;
            qint8 bestMove = -1;
            for (qint8 k = 0; k < qint8(std::size(moves)); ++k) {
                // Each move comes from an earlier row, or an earlier column of the same row, so
                // that cell is already final.
                const int si = i - moves[k].di;
                const int sj = j - moves[k].dj;
                if (si < 0 || sj < 0 || cost[si * width + sj] == unreachable)
                    continue;
                const double a = double(sp[i] - sp[si]);
                const double b = double(tp[j] - tp[sj]);
                double match = 0.0;
                if (a != 0.0 || b != 0.0) {
                    // Squared distance from the expected length, eased for long paragraphs. With
                    // ratio 1.5 and a = 100, b = 150 costs 0, while b = 300 gives z of about 3.83
                    // and a cost of about 7.35, more than the 2.3 for splitting one paragraph in
                    // two.
                    const double e = a * ratio;
                    const double z = (b - e) / std::sqrt((b + e) * 6.8 / 2.0 + 1.0);
                    match = z * z / 2.0;
                }
                const double candidate = cost[si * width + sj] + moves[k].penalty + match;
                // The strict comparison lets the earlier move win a tie, so one to one is
                // preferred.
                if (candidate < best) {
                    best = candidate;
                    bestMove = k;
                }
            }
            cost[i * width + j] = best;
            via[i * width + j] = bestMove;
        }
    }
    QList<AlignmentGroup> groups;
    int i = m, j = n;
    while (i > 0 || j > 0) {
        // Walks back from the end, hence the prepend. A cell without a move means no path was
        // found, and all paragraphs become one group.
        const qint8 k = via[i * width + j];
        if (k < 0)
            return {{0, m, 0, n}};
        groups.prepend({i - moves[k].di, i, j - moves[k].dj, j});
        i -= moves[k].di;
        j -= moves[k].dj;
    }
    // Source paragraphs left without a translation join the group before them (or the first one after).
    QList<AlignmentGroup> merged;
    // Start of the leading source paragraphs that still wait for a translated group. If groups
    // cover source 0-1 with no translation and then 1-2 with one, the result is a single group of
    // source 0-2. Some group has a translation, since n is above 0 here, so nothing stays held at
    // the end.
    int held = -1;
    for (AlignmentGroup g : groups) {
        if (g.targetEnd == g.targetStart) {
            if (!merged.isEmpty())
                merged.last().sourceEnd = g.sourceEnd;
            else if (held < 0)
                held = g.sourceStart;
            continue;
        }
        if (held >= 0) {
            g.sourceStart = held;
            held = -1;
        }
        merged.append(g);
    }
    return merged;
}

QList<int> bilingualReaderToSource(const QString &interleaved, bool translationFirst)
{
    QList<int> out;
    int group = -1;
    bool hasSource = false;
    bool hasTranslation = false;
    for (const QString &raw : interleaved.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // The mark is not white space, so trimming the line leaves it in place.
        const bool translation = line.startsWith(kTranslationLineMark);
        const bool holdsKind = translation ? hasTranslation : hasSource;
        // A line of the leading kind opens a pair, and so does a second line of a kind the pair
        // already holds. The latter matters for pictures when translations lead: translation,
        // source, picture, translation, source give 0, 0, 1, 2, 2.
        if (group < 0 || translation == translationFirst || holdsKind) {
            ++group;
            hasSource = hasTranslation = false;
        }
        (translation ? hasTranslation : hasSource) = true;
        out << group;
    }
    return out;
}
