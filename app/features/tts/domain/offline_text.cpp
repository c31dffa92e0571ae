/*
 * Turns an utterance into short readable chunks and, on a separate path, turns a chunk's float
 * samples into clip bytes. splitForSynth drives the text path: it cleans the text, picks the caps
 * from the cleaned result, cuts at sentence ends, hard-splits long sentences and joins the pieces
 * greedily. On the sample side, layoutClip pads the samples and converts them to 16 bits, and
 * buildWav puts the header in front of its result. The functions share no mutable state.
 */
#include "features/tts/domain/offline_text.h"

#include <QRegularExpression>
#include <QStringView>
#include <QTextBoundaryFinder>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>

// The values follow the field order maxChars, splitAbove, shortPiece, firstCap, secondCap,
// laterCap. The last three rise, so the first chunk is the smallest and is ready soonest.
const ChunkCaps ChunkCaps::defaults{500, 400, 50, 60, 130, 300};
const ChunkCaps ChunkCaps::cjk{180, 140, 18, 21, 46, 105};
const ChunkCaps ChunkCaps::thai{220, 180, 24, 27, 59, 135};

// Chooses by the share of code points in each script, not by the first letter found, so a few
// foreign words leave the defaults in place.
const ChunkCaps &ChunkCaps::forText(const QString &text)
{
    qsizetype counted = 0, cjkCount = 0, thaiCount = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text.at(i).unicode();
        // A surrogate pair counts as one code point; counting both halves would skew the shares.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (cp <= 0x20)
            continue;
        ++counted;
        if ((cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
            (cp >= 0xAC00 && cp <= 0xD7A3))
            ++cjkCount;
        else if (cp >= 0x0E00 && cp <= 0x0E7F)
            ++thaiCount;
    }
    // Blank text would otherwise divide by zero below.
    if (counted == 0)
        return defaults;
    // Seven Latin letters and three Han characters give 3 / 10 = 0.3, which already selects the
    // CJK caps. CJK is tested first, so it wins when Thai reaches the threshold too.
    if (double(cjkCount) / double(counted) >= 0.3)
        return cjk;
    if (double(thaiCount) / double(counted) >= 0.3)
        return thai;
    return defaults;
}

// The order matters: typographic marks must become ASCII before the filter, which would otherwise
// blank them. The blank added after a full-width stop also gives the sentence splitter the
// whitespace it looks for, so "你好。再见" becomes "你好. 再见" and can be cut in two.
QString sanitizeForSynth(const QString &input)
{
    static const std::array<std::pair<QStringView, QStringView>, 23> replacements{{
        {u"\u2018", u"'"}, {u"\u2019", u"'"}, {u"\u201C", u"\""}, {u"\u201D", u"\""},
        {u"\u2013", u", "}, {u"\u2014", u", "}, {u"\u2026", u"..."}, {u"\u00AB", u"\""}, {u"\u00BB", u"\""},
        {u"\u3002", u". "}, {u"\uFF01", u"! "}, {u"\uFF1F", u"? "}, {u"\uFF0E", u". "},
        {u"\uFF0C", u", "}, {u"\u3001", u", "}, {u"\uFF1B", u"; "}, {u"\uFF1A", u": "},
        {u"\u300C", u"\""}, {u"\u300D", u"\""}, {u"\u300E", u"\""}, {u"\u300F", u"\""},
        {u"\uFF08", u" ("}, {u"\uFF09", u") "},
    }};
    static const QRegularExpression unreadable(QStringLiteral(u"[^\\p{L}\\p{M}\\p{N}\\s.,!?;:'\"()$%&+@£€-]"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression spaces(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString text = input;
    for (const auto &[from, to] : replacements)
        text.replace(from.toString(), to.toString());
    // A blank takes the place of each removed character so that words do not run together:
    // "and/or" becomes "and or".
    text.replace(unreadable, QStringLiteral(" "));
    text.replace(spaces, QStringLiteral(" "));
    return text.trimmed();
}

namespace {

bool isAsciiWord(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}
bool isSentenceEnd(QChar c) { return c == u'.' || c == u'!' || c == u'?'; }
bool isClosingMark(QChar c) { return c == u'"' || c == u'\'' || c == u')'; }

// Whether the text before `end` (exclusive, the abbreviation's final dot not included) is one of the
// abbreviations that do not end a sentence, starting a word.
bool endsInAbbreviation(const QString &text, qsizetype end)
{
    // Entries are lower case and leave out the final dot, as the matching below expects.
    static const std::array<QStringView, 31> abbreviations{
        u"mr", u"mrs", u"ms", u"dr", u"prof", u"st", u"sr", u"jr", u"mme", u"mlle", u"vs", u"etc", u"approx",
        u"circa", u"inc", u"ltd", u"co", u"dept", u"no", u"nos", u"vol", u"ch", u"chap", u"pp", u"fig", u"est",
        u"app", u"e.g", u"i.e", u"a.m", u"p.m"};
    for (QStringView a : abbreviations) {
        const qsizetype start = end - a.size();
        if (start < 0)
            continue;
        bool same = true;
        for (qsizetype k = 0; k < a.size() && same; ++k) {
            const QChar t = text.at(start + k);
            // The first letter and a letter after an inner dot may be capital; the others are lower case.
            const bool eitherCase = k == 0 || a.at(k - 1) == u'.';
            // "Dr" and "E.G" match, "DR" does not. The limit of 128 rejects a non-ASCII character
            // whose lower case happens to be an ASCII letter.
            same = eitherCase ? t.toLower() == a.at(k) && t.unicode() < 128 : t == a.at(k);
        }
        // Requiring a word start keeps "best" from matching through its ending "est".
        if (same && (start == 0 || !isAsciiWord(text.at(start - 1))))
            return true;
    }
    return false;
}

// Where a whitespace run starting at `a` (and ending before `b`) ends a sentence.
bool isSentenceBoundary(const QString &text, qsizetype a, qsizetype b)
{
    // After the end mark and one or two closing marks, whatever follows.
    if (a >= 2 && isClosingMark(text.at(a - 1))) {
        // `"Go!" she said` is therefore cut after the quote, although a lower-case letter follows.
        if (isSentenceEnd(text.at(a - 2)))
            return true;
        if (a >= 3 && isClosingMark(text.at(a - 2)) && isSentenceEnd(text.at(a - 3)))
            return true;
    }
    if (a < 1 || !isSentenceEnd(text.at(a - 1)))
        return false;
    if (a >= 2 && text.at(a - 2) == u'.' && text.at(a - 1) == u'.')
        return false; // an ellipsis
    if (text.at(a - 1) == u'.') {
        // "J. Smith" stays together, while "USA. Then" is cut because the A follows another word
        // character.
        if (a >= 2 && text.at(a - 2).unicode() >= 'A' && text.at(a - 2).unicode() <= 'Z' &&
            (a == 2 || !isAsciiWord(text.at(a - 3))))
            return false; // an initial
        if (endsInAbbreviation(text, a - 1))
            return false;
    }
    // Not before a lower-case letter or a digit; a longer run still ends the sentence before its last blank.
    if (b < text.size()) {
        // Only ASCII letters and digits hold the cut back; a lower-case letter of another script
        // does not.
        const char16_t next = text.at(b).unicode();
        if (((next >= 'a' && next <= 'z') || (next >= '0' && next <= '9')) && b - a < 2)
            return false;
    }
    return true;
}

} // namespace

// Only whitespace runs are tested as cuts, so "3.14" stays whole. The end mark stays with its
// sentence and the run itself is dropped.
QStringList splitSentencesForSynth(const QString &text)
{
    QStringList sentences;
    qsizetype from = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text.at(i).isSpace()) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text.at(end).isSpace())
            ++end;
        if (isSentenceBoundary(text, i, end)) {
            const QString part = text.mid(from, i - from).trimmed();
            if (!part.isEmpty())
                sentences << part;
            from = end;
        }
        i = end;
    }
    // Text after the last boundary is kept even without an end mark.
    const QString last = text.mid(from).trimmed();
    if (!last.isEmpty())
        sentences << last;
    return sentences;
}

// Rounds down to the start of the cluster holding the index, so a letter and its combining accent
// stay together. If that start is 0, it returns the end of the first cluster instead, so a cut in
// non-empty text is never at 0 and hardSplit moves forward.
qsizetype graphemeBoundaryAt(const QString &text, qsizetype index)
{
    if (index >= text.size())
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype before = 0;
    for (qsizetype e = finder.toNextBoundary(); e != -1; e = finder.toNextBoundary()) {
        if (index < e)
            return before == 0 ? e : before;
        if (index == e)
            return e;
        before = e;
    }
    return before;
}

QStringList hardSplit(const QString &sentence, const ChunkCaps &caps)
{
    const qsizetype w = caps.maxChars;
    QStringList pieces;
    QString rest = sentence;
    while (rest.size() > w) {
        const QString window = rest.left(w);
        // Prefers the last comma in the second half of the window, then the last blank past its
        // first quarter, then a cluster boundary. With a maxChars of 500 the comma must be at 250
        // or later and the blank at 125 or later. A missing mark gives -1 and falls through to the
        // next choice.
        qsizetype c = window.lastIndexOf(u',');
        if (c < w / 2)
            c = window.lastIndexOf(u' ');
        if (c < w / 4)
            c = graphemeBoundaryAt(rest, w);
        const QString piece = rest.left(c).trimmed();
        // Ends the cutting when only blanks would be cut off; what is left then becomes one piece,
        // whatever its length.
        if (piece.isEmpty())
            break;
        pieces << piece;
        rest = rest.mid(c).trimmed();
    }
    if (!rest.isEmpty())
        pieces << rest;
    return pieces;
}

QStringList splitForSynth(const QString &utterance)
{
    const QString text = sanitizeForSynth(utterance);
    if (text.isEmpty())
        return {};
    // The caps are chosen from the cleaned text, because their limits count its code units.
    const ChunkCaps &caps = ChunkCaps::forText(text);
    QStringList pieces;
    for (const QString &sentence : splitSentencesForSynth(text)) {
        if (sentence.size() > caps.splitAbove)
            pieces << hardSplit(sentence, caps);
        else
            pieces << sentence;
    }
    QStringList chunks;
    for (const QString &piece : pieces) {
        if (chunks.isEmpty()) {
            chunks << piece;
            continue;
        }
        const qsizetype n = chunks.size();
        // Taken afresh for each piece, since appending to the list may move its elements.
        QString &last = chunks.last();
        // A short piece on either side gets a looser limit, so that fragments are joined rather
        // than left alone. With the defaults, 30 and 200 characters join in the first chunk (231
        // is within 300), while 55 and 55 stay apart (111 is over 60).
        const bool isShort = piece.size() < caps.shortPiece || last.size() < caps.shortPiece;
        const int limit = isShort ? (n == 1 ? caps.laterCap : caps.maxChars)
                                  : (n == 1 ? caps.firstCap : n == 2 ? caps.secondCap : caps.laterCap);
        if (last.size() + 1 + piece.size() <= limit)
            last += QLatin1Char(' ') + piece;
        else
            chunks << piece;
    }
    return chunks;
}

// Reads the input at steps of f with linear interpolation, so 10 samples at 1.25 give 8, and
// output 1 lies a quarter of the way from s[1] to s[2]. The factor must be above zero.
std::vector<float> resampleForPitch(std::span<const float> s, double f)
{
    if (f == 1.0 || s.size() <= 1)
        return std::vector<float>(s.begin(), s.end());
    const auto n = std::size_t(std::floor(double(s.size()) / f));
    std::vector<float> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double p = double(k) * f;
        const auto a = std::size_t(std::floor(p));
        // At or past the last sample there is no right neighbour, so the last value is repeated.
        out[k] = a < s.size() - 1 ? float(s[a] + (s[a + 1] - s[a]) * (p - double(a))) : s.back();
    }
    return out;
}

std::span<const float> trimEdgeSilence(std::span<const float> s, int rate)
{
    // NaN fails the comparison, so it is tested separately and counts as sound.
    auto loud = [](float v) { return std::fabs(v) > 0.005f || std::isnan(v); };
    const auto first = std::find_if(s.begin(), s.end(), loud);
    // A clip with no loud sample comes back whole, not empty.
    if (first == s.end())
        return s;
    const auto lastRev = std::find_if(s.rbegin(), s.rend(), loud);
    const std::size_t firstIdx = std::size_t(first - s.begin());
    const std::size_t lastIdx = s.size() - 1 - std::size_t(lastRev - s.rbegin());
    const std::size_t margin = std::size_t(std::lround(rate * 0.02));
    // The indices are unsigned, so subtracting a margin larger than firstIdx would wrap around.
    const std::size_t from = firstIdx > margin ? firstIdx - margin : 0;
    const std::size_t to = std::min(s.size() - 1, lastIdx + margin);
    // The result points into the caller's samples and is valid only as long as they are. Both ends
    // are inclusive, hence the + 1.
    return s.subspan(from, to - from + 1);
}

namespace {
// The lower bound also keeps minClipSamples from dividing by zero.
double clampSpeed(double s) { return std::clamp(s, 0.5, 3.0); }
} // namespace

// Padding grows with the speed: at 24000 Hz the lead-in is 1200 samples at speed 1 and 2400 at
// speed 2.
int leadInSamples(int rate, double speed) { return int(std::lround(rate * 0.05 * clampSpeed(speed))); }
int tailGuardSamples(int rate, double speed) { return int(std::lround(rate * 0.12 * clampSpeed(speed))); }
// Shrinks as speed grows: 12000 samples at 24000 Hz and speed 1, 6000 at speed 2.
int minClipSamples(int rate, double speed) { return int(std::lround(rate * 0.5 / clampSpeed(speed))); }

std::vector<int16_t> layoutClip(std::span<const float> samples, int rate, double marginSpeed, double lengthSpeed)
{
    const std::size_t lead = std::size_t(leadInSamples(rate, marginSpeed));
    const std::size_t tail = std::size_t(tailGuardSamples(rate, marginSpeed));
    const std::size_t minimum = std::size_t(minClipSamples(rate, lengthSpeed));
    // The zero fill supplies the silence, and extra length goes to the end. At 24000 Hz and speed
    // 1, 2400 samples need 1200 + 2400 + 2880 = 6480, so the minimum of 12000 applies.
    std::vector<int16_t> out(std::max(lead + samples.size() + tail, minimum), 0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // std::clamp would pass NaN on to the rounding, so NaN is mapped to full scale first.
        const float v = std::isnan(samples[i]) ? 1.0f : std::clamp(samples[i], -1.0f, 1.0f);
        out[lead + i] = int16_t(std::lround(double(v) * 32767.0));
    }
    return out;
}

QByteArray buildWav(const std::vector<int16_t> &samples, int rate)
{
    const quint32 dataSize = quint32(samples.size() * 2);
    // The buffer starts uninitialised, so the writes below must cover all 44 header bytes.
    QByteArray out(44 + qsizetype(dataSize), Qt::Uninitialized);
    char *p = out.data();
    auto tag = [&](qsizetype at, const char *four) { std::copy(four, four + 4, p + at); };
    tag(0, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    qToLittleEndian<quint32>(36 + dataSize, p + 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(quint32(rate), p + 24);
    qToLittleEndian<quint32>(quint32(rate) * 2, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    tag(36, "data");
    qToLittleEndian<quint32>(dataSize, p + 40);
    // Writes the samples in little-endian order whatever the host's byte order.
    qToLittleEndian<qint16>(reinterpret_cast<const qint16 *>(samples.data()), qsizetype(samples.size()), p + 44);
    return out;
}
