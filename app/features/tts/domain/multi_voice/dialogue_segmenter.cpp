/*
 * Cuts paragraphs into runs of narration and quotes and numbers the quotes across the chapter.
 * segmentChapter decides once, from all paragraphs, whether a leading dash means speech;
 * segmentParagraph then collects quote spans, either by marks (pairedSpans) or by dashes
 * (dashSpans), and fills the gaps with narration, so the segments cover the text without holes.
 * For each possible opening mark, pairedSpans asks closerFor where it ends and isSpeech whether
 * the content is spoken. No state survives a call, which keeps the numbering repeatable.
 */
#include "features/tts/domain/multi_voice/dialogue_segmenter.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Half open: start is the opening mark, end is one past the closing mark.
struct Span {
    int start = 0;
    int end = 0;
    bool open = false;
};

// Opening mark to closing mark.
QChar closerOf(QChar opener)
{
    // A null character means "not an opening mark", which isOpenerMark relies on. U+201C is both
    // an opener and the closer of U+201E; pairedSpans jumps past a closer it has found, so that
    // mark is not taken for a new opener.
    switch (opener.unicode()) {
    case 0x0022: return QChar(0x0022);
    case 0x201C: return QChar(0x201D);
    case 0x201E: return QChar(0x201C);
    case 0x2018: return QChar(0x2019);
    case 0x0027: return QChar(0x0027);
    case 0x300C: return QChar(0x300D);
    case 0x300E: return QChar(0x300F);
    case 0x00AB: return QChar(0x00BB);
    case 0x2039: return QChar(0x203A);
    case 0xFF02: return QChar(0xFF02);
    default: return QChar();
    }
}

bool isOpenerMark(QChar c) { return !closerOf(c).isNull(); }
bool isSingleOpener(QChar c) { return c == QChar(0x2018) || c == QChar(0x0027); }
bool isSingleCloser(QChar c) { return c == QChar(0x2019) || c == QChar(0x0027); }
// Marks that can also follow a letter, as an apostrophe or a closing straight quote; isOpenerAt
// refuses them in that place.
bool isAmbiguousOpener(QChar c)
{
    return c == QChar(0x2018) || c == QChar(0x0027) || c == QChar(0x0022) || c == QChar(0xFF02);
}
bool isDash(QChar c)
{
    return c == QChar(0x2014) || c == QChar(0x2013) || c == QChar(0x002D) || c == QChar(0x2015);
}
bool isLeadIn(QChar c) { return c == u':' || c == QChar(0xFF1A) || c == u','; }
bool isSentenceEnd(QChar c)
{
    switch (c.unicode()) {
    case '.': case '!': case '?': case '~': case 0x2026: case 0x3002: case 0xFF01: case 0xFF1F: return true;
    default: return false;
    }
}
bool hasLetterOrDigit(QStringView text)
{
    for (QChar c : text)
        if (isLetterOrDigitUnit(c))
            return true;
    return false;
}
QStringView trimmedEnd(QStringView text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    return text.first(n);
}

// Words written with a leading apostrophe, such as 'tis, 'em or '90s. The pattern leaves out the
// apostrophe, so it must be matched anchored just behind it. The lookahead keeps "em" from
// matching the start of "emperor".
const QRegularExpression &elisionRe()
{
    static const QRegularExpression re(
        QStringLiteral("(?:tis|twas|twere|twill|twould|em|cause|cos|til|n|bout|\\d\\ds?)(?![\\p{L}\\p{N}])"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// White space is required before the dash, so the hyphen of "well-known" does not separate
// anything.
const QRegularExpression &dashSeparatorRe()
{
    static const QRegularExpression re(QStringLiteral("\\s[\\x{2014}\\x{2013}\\x{2015}-]\\s?"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool startsWithDash(const QString &text)
{
    if (text.isEmpty() || !isDash(text[0]))
        return false;
    // A plain hyphen needs a space after it, so "-5 degrees" is not taken for speech; the longer
    // dashes count without one.
    if (text[0] == u'-')
        return text.size() >= 2 && text[1] == u' ';
    return true;
}

// Single quotes are left out because an apostrophe in dash dialogue would otherwise switch the
// paragraph to quote marks.
bool hasPairedQuote(const QString &text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x0022: case 0x201C: case 0x201E: case 0x300C: case 0x300E: case 0x00AB: case 0x2039: case 0xFF02:
            return true;
        default: break;
        }
    }
    return false;
}

bool isOpenerAt(const QString &text, int i)
{
    const QChar c = text[i];
    if (!isOpenerMark(c))
        return false;
    // Rules out the apostrophe in "don't" and a straight quote that closes a word.
    if (isAmbiguousOpener(c) && i > 0 && isLetterOrDigitUnit(text[i - 1]))
        return false;
    if (isSingleOpener(c) && (i + 1 >= text.size() || text[i + 1].isSpace()))
        return false;
    return true;
}

bool isCloserAt(const QString &text, int k, QChar closer, bool single)
{
    if (!single)
        return text[k] == closer;
    // For single quotes the curly and the straight mark both close, whichever one opened, so
    // `closer` is not consulted.
    if (!isSingleCloser(text[k]))
        return false;
    // A letter behind the mark means an apostrophe inside a word, as in "don't"; white space
    // before it means that it opens something rather than closes.
    if (k + 1 < text.size() && isLetterOrDigitUnit(text[k + 1]))
        return false;
    if (k > 0 && text[k - 1].isSpace())
        return false;
    return true;
}

// An s before the mark and a space and a word after it, as in "the boys' room". A quote ending in
// s looks just the same, so closerFor treats this only as a doubt.
bool looksPossessive(const QString &text, int k)
{
    return k > 0 && (text[k - 1] == u's' || text[k - 1] == u'S') && k + 2 < text.size() && text[k + 1] == u' '
        && isLetterOrDigitUnit(text[k + 2]);
}

// Gives the index of the closing mark or -1. A possessive-looking mark is remembered while the
// search goes on for a clearer one: in 'The boys' room.' the mark at 9 is remembered and the one
// at 16 returned.
int closerFor(const QString &text, int i, QChar closer, bool single, bool elision)
{
    int remembered = -1;
    for (int k = i + 1; k < text.size(); ++k) {
        if (isCloserAt(text, k, closer, single)) {
            if (!single || !looksPossessive(text, k))
                return k;
            if (remembered < 0)
                remembered = k;
            continue;
        }
        // A new quote opening after a doubtful mark suggests that the doubtful one did close: in
        // 'It is hers' he said. 'Go.' the search stops before Go and answers the mark after hers.
        if (single && remembered >= 0 && isSingleOpener(text[k]) && isOpenerAt(text, k))
            break;
    }
    // When the opening mark may itself be an apostrophe, as in 'Tis the boys' room, a doubtful
    // closer is not enough to make a quote.
    if (remembered >= 0 && !elision)
        return remembered;
    return -1;
}

// Tells speech from words merely set in quotes, such as a nickname in mid-sentence. `end` is one
// past the closing mark, so `inner` holds neither mark.
bool isSpeech(const QString &text, int i, int end)
{
    const QStringView inner = QStringView(text).mid(i + 1, end - 1 - (i + 1));
    // A quote of punctuation alone, such as "...", counts as a spoken silence; an empty or blank
    // one does not.
    if (!hasLetterOrDigit(inner))
        return !inner.trimmed().isEmpty();
    const QStringView before = trimmedEnd(QStringView(text).first(i));
    if (before.isEmpty())
        return true;
    const QChar last = before.back();
    if (last == u':' || last == QChar(0xFF1A) || last == u',' || last == QChar(0xFF0C) || isSentenceEnd(last))
        return true;
    const QStringView innerEnd = trimmedEnd(inner);
    if (!innerEnd.isEmpty() && isSentenceEnd(innerEnd.back()))
        return true;
    if (inner.contains(u',') || inner.contains(QChar(0xFF0C)))
        return true;
    // With no other sign of speech, length decides: the "old king" has two words and stays
    // narration, four words or more count as spoken.
    int words = 0;
    bool inWord = false;
    for (QChar c : inner.trimmed()) {
        if (c.isSpace()) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words >= 4;
}

// Spans come out in text order and never overlap, because the scan resumes behind each closer;
// segmentParagraph depends on both.
QList<Span> pairedSpans(const QString &text)
{
    QList<Span> spans;
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (!isOpenerAt(text, i)) {
            ++i;
            continue;
        }
        const QChar opener = text[i];
        const QChar closer = closerOf(opener);
        const bool single = isSingleOpener(opener);
        const bool elision = single
            && elisionRe().match(text, i + 1, QRegularExpression::NormalMatch,
                                 QRegularExpression::AnchorAtOffsetMatchOption).hasMatch();
        const int k = closerFor(text, i, closer, single, elision);
        if (k >= 0) {
            if (isSpeech(text, i, k + 1))
                spans.append(Span{i, k + 1, false});
            // Also done when isSpeech said no, so the closing mark of a rejected quote cannot open
            // a new one.
            i = k + 1;
            continue;
        }
        if (elision) {
            ++i;
            continue;
        }
        // Without a closing mark the quote runs to the end of the paragraph, but only where speech
        // can plausibly begin: at the start, after a sentence end or after a lead-in. Elsewhere
        // the mark is stray and is stepped over.
        const QStringView before = trimmedEnd(QStringView(text).first(i));
        const bool mayOpen = before.isEmpty() || isSentenceEnd(before.back()) || isLeadIn(before.back());
        if (mayOpen && hasLetterOrDigit(QStringView(text).mid(i + 1))) {
            spans.append(Span{i, n, true});
            break;
        }
        ++i;
    }
    return spans;
}

// The separators switch between speech and narration, speech first. "— Hi, — he said. — Go." has
// cuts at 5 and 16, giving quotes 0 to 5 and 16 to 22. A cut lies on the white space before the
// dash, so a later quote begins with that space.
QList<Span> dashSpans(const QString &text)
{
    QList<int> cuts;
    auto it = dashSeparatorRe().globalMatch(text, 1);
    while (it.hasNext())
        cuts << int(it.next().capturedStart());
    QList<Span> spans;
    int chunkStart = 0;
    bool speech = true;
    for (int cut : cuts) {
        if (speech) {
            const QStringView chunk = QStringView(text).mid(chunkStart, cut - chunkStart);
            if (hasLetterOrDigit(chunk) || chunk.trimmed().size() >= 2)
                spans.append(Span{chunkStart, cut, false});
        }
        chunkStart = cut;
        // The turn changes even when the chunk was too bare to become a span, otherwise the rest
        // would swap speech and narration.
        speech = !speech;
    }
    if (speech && chunkStart < text.size())
        spans.append(Span{chunkStart, int(text.size()), false});
    return spans;
}

} // namespace

bool isLetterOrDigitUnit(QChar c)
{
    return c.isLetterOrNumber();
}

QString DialogueSegment::toString() const
{
    QString out = QStringLiteral("DialogueSegment(%1, %2, %3").arg(start).arg(end).arg(
        kind == SegmentKind::quote ? QStringLiteral("quote") : QStringLiteral("narration"));
    if (kind == SegmentKind::quote)
        out += QStringLiteral(" q%1").arg(qid);
    if (open)
        out += QStringLiteral(" open");
    return out + u')';
}

// Covers the same fields as operator==, so equal segments hash alike.
size_t qHash(const DialogueSegment &s, size_t seed)
{
    return qHashMulti(seed, s.start, s.end, int(s.kind), s.qid, s.open);
}

bool detectDashDialogue(const QStringList &paragraphs)
{
    if (paragraphs.isEmpty())
        return false;
    qsizetype count = 0;
    for (const QString &p : paragraphs)
        if (startsWithDash(p))
            ++count;
    // Both limits apply: 100 paragraphs need 5 dashes, while 40 need 3 although one in twenty
    // would be 2.
    return count >= 3 && count * 20 >= paragraphs.size();
}

QList<DialogueSegment> segmentParagraph(const QString &text, bool dashDialogue, int firstQid)
{
    if (text.isEmpty())
        return {};
    // Dashes decide only in a dash chapter, for a paragraph that starts with one and has no double
    // quote or bracket mark; such marks are the clearer sign.
    const QList<Span> spans = dashDialogue && startsWithDash(text) && !hasPairedQuote(text) ? dashSpans(text)
                                                                                             : pairedSpans(text);
    QList<DialogueSegment> out;
    auto addNarration = [&out](int from, int to) {
        if (!out.isEmpty() && out.last().kind == SegmentKind::narration)
            out.last().end = to;
        else
            out.append(DialogueSegment{from, to, SegmentKind::narration, -1, false});
    };
    // The cursor is the end of the text covered so far. With firstQid 4, "Hi," he said. "Go."
    // gives quote 4 at 0 to 5, narration 5 to 15 and quote 5 at 15 to 20.
    int cursor = 0;
    int qid = firstQid;
    for (const Span &span : spans) {
        if (cursor < span.start)
            addNarration(cursor, span.start);
        out.append(DialogueSegment{span.start, span.end, SegmentKind::quote, qid++, span.open});
        cursor = span.end;
    }
    if (cursor < text.size())
        addNarration(cursor, int(text.size()));
    return out;
}

SegmentedChapter segmentChapter(const QStringList &paragraphs, const std::function<bool(const QString &)> &skipLine)
{
    SegmentedChapter out;
    const bool dash = detectDashDialogue(paragraphs);
    int next = 0;
    out.paragraphs.reserve(paragraphs.size());
    for (const QString &p : paragraphs) {
        // An empty paragraph still gets its list, so list i keeps belonging to paragraph i;
        // attributeChapter pairs them by index.
        if (p.isEmpty()) {
            out.paragraphs.append(QList<DialogueSegment>());
            continue;
        }
        if (skipLine && skipLine(p)) {
            out.paragraphs.append(QList<DialogueSegment>{DialogueSegment{0, int(p.size()), SegmentKind::narration, -1, false}});
            continue;
        }
        QList<DialogueSegment> segments = segmentParagraph(p, dash, next);
        // The last quote holds the highest id of the paragraph; a paragraph without quotes leaves
        // `next` as it was.
        for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
            if (it->kind == SegmentKind::quote) {
                next = it->qid + 1;
                break;
            }
        }
        out.paragraphs.append(std::move(segments));
    }
    // Ids run from 0 without gaps, so the next free id is also the count.
    out.quoteCount = next;
    return out;
}
