/*
 * Turns a chapter's text into weighted tokens and answers questions about them. build() slices the
 * text into paragraphs, cuts each into words and pieces, marks the last token as a paragraph end
 * and, if asked, joins words into larger flashes. Token offsets refer to the whole chapter text,
 * while the cutting helpers work with offsets inside one paragraph. Sentence starts are computed
 * with the document, the sums for the remaining time on first use. Long texts are built on a
 * worker thread, and a request overtaken by a newer one is dropped on arrival.
 */
#include "features/reader/rsvp/rsvp_document.h"

#include "features/reader/layout/paragraph_slice.h"
#include "features/reader/rsvp/rsvp_text.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {

// Gives false for an empty view, which splitWord() relies on when there is no next character.
bool inSet(QStringView ch, std::u16string_view set)
{
    return std::any_of(ch.begin(), ch.end(), [set](QChar c) { return set.find(c.unicode()) != set.npos; });
}

// A trailing run of closers preceded by one of the end marks (the sentence and clause tests).
bool endsWithMark(QStringView text, std::u16string_view marks, std::u16string_view closers)
{
    // For a word ending in a full stop, a quote and a bracket, the bracket and the quote are
    // skipped and the full stop decides. Text made of closers alone gives false.
    qsizetype i = text.size();
    while (i > 0 && closers.find(text[i - 1].unicode()) != closers.npos)
        --i;
    return i > 0 && marks.find(text[i - 1].unicode()) != marks.npos;
}

constexpr std::u16string_view kSentenceMarks = u".!?\u2026\u3002\uFF01\uFF1F";
constexpr std::u16string_view kSentenceClosers = u"\"\u201D\u2019\u00BB\u300D\u300F)]";
// Closing brackets are marks here but closers for the sentence test. So "end.)" ends a sentence,
// while "this)" fails that test and counts as a clause.
constexpr std::u16string_view kClauseMarks = u",;:\uFF0C\u3001\uFF1B\uFF1A\u2014\u2013)]";
constexpr std::u16string_view kClauseClosers = u"\"\u201D\u2019\u00BB\u300D\u300F";
constexpr std::u16string_view kOpenQuotes = u"\"\u201C\u00AB\u300C\u300E";
constexpr std::u16string_view kCjkPunct = u"\u3002\uFF0C\uFF01\uFF1F\u3001\uFF1B\uFF1A\u300D\u300F\uFF09";
constexpr std::u16string_view kCuttingDashes = u"\u2014\u2013\u2026";

bool hasAsciiDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Marks text with digits, a slash or an @, such as "either/or", which cutLong() must not hyphenate
// at any length.
bool keepsWhole(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'/' || c == u'@'; });
}

RsvpBreak breakOf(QStringView raw)
{
    // No mark or closer is a letter or digit, and most words end in one.
    if (!raw.isEmpty() && isRsvpAsciiLetter(raw.back().unicode()))
        return RsvpBreak::none;
    // Sentence goes before clause because "what?)" passes both tests, and the longer pause should
    // win.
    if (endsWithMark(raw, kSentenceMarks, kSentenceClosers))
        return RsvpBreak::sentence;
    if (endsWithMark(raw, kClauseMarks, kClauseClosers))
        return RsvpBreak::clause;
    return RsvpBreak::none;
}

double breakFactor(RsvpBreak kind)
{
    // A pause is not a separate wait; it is extra weight on the word before it. A word of weight
    // 1.0 that ends a sentence stays 2.2 times as long as the same word in mid-sentence.
    switch (kind) {
    case RsvpBreak::none: return 1.0;
    case RsvpBreak::clause: return 1.6;
    case RsvpBreak::sentence: return 2.2;
    case RsvpBreak::paragraph: return 2.8;
    }
    return 1.0;
}

struct LetterCount {
    int letters = 0;
    int cjk = 0;
};

// Counts graphemes, not code units, so a letter with combining accents counts once. The offsets in
// chars must come from this same text.
LetterCount countLetters(QStringView text, const RsvpGraphemes &chars)
{
    LetterCount count;
    for (const RsvpGrapheme &g : chars) {
        const QStringView ch = text.mid(g.start, g.length);
        if (isRsvpLetter(ch)) {
            ++count.letters;
            if (isRsvpCjk(ch))
                ++count.cjk;
        }
    }
    return count;
}

double weightOf(QStringView text, RsvpBreak kind, LetterCount count)
{
    const int letters = count.letters;
    const int cjk = count.cjk;
    double w;
    // One CJK character is enough to set the letter classes aside: 1 gives 0.6, 2 give 1.0, 3 give
    // 1.5, and from 4 on it stays at 2.0.
    if (cjk >= 1)
        w = std::clamp(cjk / 2.0, 0.6, 2.0);
    else if (letters <= 2)
        w = 0.8;
    else if (letters <= 8)
        w = 1.0;
    else if (letters <= 12)
        w = 1.2;
    else
        w = 1.4;
    // The factors multiply. A quoted "Yes." has three letters, ends a sentence and opens with a
    // quote: 1.0 * 2.2 * 1.15 = 2.53.
    w *= breakFactor(kind);
    if (hasAsciiDigit(text))
        w *= 1.3;
    if (!text.isEmpty() && kOpenQuotes.find(text[0].unicode()) != kOpenQuotes.npos)
        w *= 1.15;
    return w;
}

double weightOf(QStringView text, RsvpBreak kind)
{
    return weightOf(text, kind, countLetters(text, rsvpGraphemes(text)));
}

bool isHyphenated(const RsvpToken &t)
{
    // A cut piece shows a hyphen that its span in the text does not have, so the lengths differ.
    // This holds as long as other words show exactly the text they span.
    return t.text.size() != t.end - t.start;
}

RsvpToken withBreak(RsvpToken token)
{
    if (token.breakKind == RsvpBreak::paragraph)
        return token;
    token.breakKind = RsvpBreak::paragraph;
    // The old weight already contains a break factor, so it is worked out anew; multiplying it
    // would count two pauses.
    token.weight = weightOf(token.text, RsvpBreak::paragraph);
    return token;
}

// A piece of a word: offsets within the paragraph, the text as shown (a cut piece carries a hyphen).
struct Piece {
    int start = 0;
    int end = 0;
    // splitWord() leaves this empty; cutLong() fills it in.
    QString shown;
    std::optional<LetterCount> count; // known for a piece kept whole
};

// Cuts a word at CJK pairs, CJK punctuation, script changes and inner dashes. Offsets are the paragraph's.
void splitWord(QStringView word, int wordStart, QList<Piece> &out)
{
    // Plain ASCII has no CJK run and no cutting dash: the word stays whole.
    if (isRsvpPlainAscii(word)) {
        out.append({wordStart, wordStart + int(word.size()), {}, std::nullopt});
        return;
    }
    const RsvpGraphemes chars = rsvpGraphemes(word);
    int bufStart = 0;
    int bufEnd = 0;
    bool bufHasLetter = false;
    int cjkRun = 0;
    // Emits the buffered span and leaves the buffer empty. It does not reset cjkRun: before a CJK
    // character the run is 0 already, and the cut below resets it itself.
    const auto flush = [&] {
        out.append({wordStart + bufStart, wordStart + bufEnd, {}, std::nullopt});
        bufStart = bufEnd;
        bufHasLetter = false;
    };
    for (qsizetype k = 0; k < chars.size(); ++k) {
        const int pos = chars[k].start;
        const QStringView ch = word.mid(pos, chars[k].length);
        const QStringView next =
            k + 1 < chars.size() ? word.mid(chars[k + 1].start, chars[k + 1].length) : QStringView();
        const bool empty = bufEnd == bufStart;
        if (empty)
            bufStart = bufEnd = pos;
        const bool cjk = isRsvpCjk(ch);
        // Letters of another script directly before a CJK character form their own piece. An
        // opening quote or bracket holds no letter, so it stays with the character after it.
        if (!empty && cjk && cjkRun == 0 && bufHasLetter)
            flush();
        bufEnd = pos + int(ch.size());
        bufHasLetter = bufHasLetter || isRsvpLetter(ch);
        if (cjk)
            ++cjkRun;
        // Plain ASCII outside a CJK run can never end a piece; most characters take this way.
        const bool ascii = ch.size() == 1 && ch[0].unicode() < 0x80;
        bool cut = false;
        if (cjkRun >= 1) {
            const bool nextPunct = inSet(next, kCjkPunct);
            // A cut falls after a pair, after CJK punctuation, or before a letter that is not CJK.
            // When punctuation follows a pair, the cut waits so that the mark stays with the pair.
            // Five CJK characters in a row give pieces of 2, 2 and 1.
            cut = (cjkRun >= 2 && !nextPunct) || inSet(ch, kCjkPunct) ||
                  (!next.isEmpty() && !isRsvpCjk(next) && !nextPunct && isRsvpLetter(next));
        }
        // Needs a letter on both sides: two words joined by a long dash become the first with the
        // dash and then the second, while a dash at the front stays attached.
        if (!cut && !ascii)
            cut = ch.size() == 1 && inSet(ch, kCuttingDashes) && bufHasLetter && isRsvpLetter(next);
        if (cut) {
            flush();
            cjkRun = 0;
        }
    }
    // Whatever follows the last cut is still in the buffer here.
    if (bufEnd > bufStart)
        flush();
}

// A piece of more than 13 letters is cut into runs of at most ten characters, each but the last hyphenated.
void cutLong(QStringView paragraph, const Piece &piece, QList<Piece> &out)
{
    const QStringView raw = paragraph.mid(piece.start, piece.end - piece.start);
    const bool ascii = isRsvpPlainAscii(raw);
    RsvpGraphemes chars;
    LetterCount count;
    // Plain ASCII letters can be counted without finding graphemes, so these are computed further
    // down, and only for a word that is really cut.
    if (ascii)
        count.letters = int(std::count_if(raw.begin(), raw.end(), [](QChar c) { return isRsvpAsciiLetter(c.unicode()); }));
    else
        count = countLetters(raw, chars = rsvpGraphemes(raw));
    // The count goes along with the piece so that weightOf() need not repeat it.
    if (count.letters <= 13 || keepsWhole(raw) || count.cjk > 0) {
        out.append({piece.start, piece.end, raw.toString(), count});
        return;
    }
    if (ascii)
        chars = rsvpGraphemes(raw);
    const int n = int(chars.size());
    // Both divisions round up, which makes the pieces even: 14 characters give 2 parts of 7, not
    // 10 and 4, and 24 give 3 parts of 8. More than 13 letters means at least two parts.
    const int parts = (n + 9) / 10;
    const int size = (n + parts - 1) / parts;
    for (int first = 0; first < n; first += size) {
        const int last = std::min(n, first + size);
        // Cuts fall on grapheme starts, so no surrogate pair or accented letter is split.
        const int from = chars[first].start;
        const int to = last < n ? chars[last].start : int(raw.size());
        QString shown = raw.mid(from, to - from).toString();
        if (last < n)
            shown += u'-';
        out.append({piece.start + from, piece.start + to, shown, std::nullopt});
    }
}

void tokenizeParagraph(const ParagraphSlice &slice, int paragraph, bool rtl, QList<RsvpToken> &tokens)
{
    const QString &text = slice.text;
    const int n = int(text.size());
    QList<Piece> split;
    QList<Piece> pieces;
    int i = 0;
    while (i < n) {
        while (i < n && isEcmaSpace(text[i].unicode()))
            ++i;
        if (i >= n)
            break;
        const int wordStart = i;
        while (i < n && !isEcmaSpace(text[i].unicode()))
            ++i;
        split.clear();
        splitWord(QStringView(text).mid(wordStart, i - wordStart), wordStart, split);
        for (const Piece &piece : split) {
            pieces.clear();
            cutLong(text, piece, pieces);
            for (const Piece &cut : pieces) {
                const QStringView raw = QStringView(text).mid(cut.start, cut.end - cut.start);
                // Break and pivot are judged on the text itself, without the hyphen that a cut
                // piece shows.
                const RsvpBreak kind = breakOf(raw);
                const RsvpPivot pivot = rsvpPivotRange(raw, rtl);
                // Adding slice.start turns paragraph offsets into chapter offsets, which
                // chunkParagraph() needs to read the chapter text.
                tokens.append({paragraph, slice.start + cut.start, slice.start + cut.end, cut.shown, pivot.start,
                               pivot.end, kind,
                               cut.count ? weightOf(cut.shown, kind, *cut.count) : weightOf(cut.shown, kind), 1,
                               false});
            }
        }
    }
}

// Joins up to k words of one paragraph into a flash while the span stays within 18 characters; a word with a
// pause after it starts no flash and ends the one it joins.
void chunkParagraph(QList<RsvpToken> &tokens, int first, int k, const QString &chapter, bool rtl)
{
    // Takes the paragraph's words out of the list and appends them again below, joined or single.
    // Tokens of earlier paragraphs, before first, are not touched.
    const QList<RsvpToken> words = tokens.mid(first);
    tokens.resize(first);
    const int m = int(words.size());
    int j = 0;
    while (j < m) {
        const RsvpToken &head = words[j];
        if (head.isImage || isHyphenated(head) || head.breakKind != RsvpBreak::none) {
            tokens.append(head);
            ++j;
            continue;
        }
        int last = j;
        for (int i = j + 1; i < m && i - j < k; ++i) {
            const RsvpToken &next = words[i];
            // The length includes the blanks between the words. With k = 3, "the international"
            // has 17 characters and fits, but adding " law" would make 21, so "law" starts the
            // next flash.
            if (next.isImage || isHyphenated(next) ||
                rsvpGraphemes(QStringView(chapter).mid(head.start, next.end - head.start)).size() > 18)
                break;
            // Set before the pause test, so the word that carries the pause still joins this flash
            // and passes its break on.
            last = i;
            if (next.breakKind != RsvpBreak::none)
                break;
        }
        if (last == j) {
            tokens.append(head);
            ++j;
            continue;
        }
        RsvpToken joined;
        joined.paragraph = head.paragraph;
        joined.start = head.start;
        joined.end = words[last].end;
        joined.text = chapter.mid(joined.start, joined.end - joined.start);
        const RsvpPivot pivot = rsvpChunkPivotRange(joined.text, rtl);
        joined.pivotStart = pivot.start;
        joined.pivotEnd = pivot.end;
        joined.breakKind = words[last].breakKind;
        joined.weight = 0.0;
        // The sum gives the flash the time its words would have had one by one, and wordCount lets
        // the mean stay a value per word.
        for (int t = j; t <= last; ++t)
            joined.weight += words[t].weight;
        joined.wordCount = last - j + 1;
        tokens.append(joined);
        j = last + 1;
    }
}

// The parameters are values, so they live in the coroutine however long the build takes, and the
// shared counter stays readable even if the requester is gone.
QCoro::Task<> deliverWhenCurrent(std::shared_ptr<quint64> generation, quint64 mine, QString text, int chunk,
                                 std::function<void(RsvpDocument)> arrived)
{
    auto build = buildRsvpDocument(std::move(text), chunk);
    RsvpDocument document = co_await build;
    if (*generation == mine)
        arrived(std::move(document));
}

RsvpLanguageDetector &languageDetector()
{
    // Starts out empty, and rsvpEffectiveChunk() copes with that by using one word per flash.
    static RsvpLanguageDetector detector;
    return detector;
}

} // namespace

QString toString(RsvpBreak kind)
{
    switch (kind) {
    case RsvpBreak::none: return QStringLiteral("RsvpBreak.none");
    case RsvpBreak::clause: return QStringLiteral("RsvpBreak.clause");
    case RsvpBreak::sentence: return QStringLiteral("RsvpBreak.sentence");
    case RsvpBreak::paragraph: return QStringLiteral("RsvpBreak.paragraph");
    }
    return {};
}

// m_starts is computed from m_tokens, since the parameter has been moved from by then. That needs
// m_tokens to be initialised first.
RsvpDocument::RsvpDocument(QList<RsvpParagraph> paragraphs, QList<RsvpToken> tokens, double meanWeight)
    : m_paragraphs(std::move(paragraphs)), m_tokens(std::move(tokens)), m_meanWeight(meanWeight),
      m_starts(sentenceStarts(m_tokens))
{
}

RsvpDocument RsvpDocument::build(const QString &text, int chunk)
{
    const QList<ParagraphSlice> slices = sliceParagraphs(text);
    const bool bilingual =
        std::any_of(slices.begin(), slices.end(), [](const ParagraphSlice &s) { return s.isTranslationLine; });
    QList<RsvpParagraph> paragraphs;
    QList<RsvpToken> tokens;
    tokens.reserve(text.size() / 6);
    double totalWeight = 0.0;
    int totalWords = 0;
    for (const ParagraphSlice &slice : slices) {
        // When the chapter has translation lines, just these and the images are played, and the
        // source lines are dropped.
        if (bilingual && !slice.isTranslationLine && !slice.isImage())
            continue;
        // Counts the paragraphs kept so far, not the slices, so a token's paragraph number is a
        // direct index into the list.
        const int p = int(paragraphs.size());
        const int f = int(tokens.size());
        if (slice.isImage()) {
            // An image is one token without text or weight. The loop moves on before the totals,
            // so images do not pull the mean down.
            tokens.append({p, slice.start, slice.end, QString(), 0, 0, RsvpBreak::paragraph, 0.0, 1, true});
            paragraphs.append({slice.text, slice.start, f, 1, false, true});
            continue;
        }
        const bool rtl = paragraphDirection(slice.text, Qt::LeftToRight) == Qt::RightToLeft;
        tokenizeParagraph(slice, p, rtl, tokens);
        // A slice of nothing but white space adds no paragraph, so each paragraph kept has at
        // least one token. replaceDocument() in the controller depends on this when it clamps to a
        // paragraph's last token.
        if (tokens.size() == f)
            continue;
        // Must happen before joining, so that the last flash takes over the paragraph break and
        // its weight.
        tokens.last() = withBreak(tokens.last());
        if (chunk > 1)
            chunkParagraph(tokens, f, chunk, text, rtl);
        for (qsizetype t = f; t < tokens.size(); ++t) {
            totalWords += tokens[t].wordCount;
            totalWeight += tokens[t].weight;
        }
        paragraphs.append({slice.text, slice.start, f, int(tokens.size()) - f, rtl, false});
    }
    // The mean is per word, not per flash, so a joined flash of two average words gets twice the
    // time. Without words it is 1.0, which keeps it usable as a divisor.
    return RsvpDocument(std::move(paragraphs), std::move(tokens), totalWords > 0 ? totalWeight / totalWords : 1.0);
}

QList<int> RsvpDocument::sentenceStarts(const QList<RsvpToken> &tokens)
{
    QList<int> starts;
    starts.reserve(tokens.size());
    int s = 0;
    for (int t = 0; t < int(tokens.size()); ++t) {
        starts.append(s);
        // Relies on sentence and paragraph ranking above the other kinds. Four tokens with the
        // breaks none, sentence, none, paragraph give the starts 0, 0, 2, 2.
        if (tokens[t].breakKind >= RsvpBreak::sentence)
            s = t + 1;
    }
    return starts;
}

int RsvpDocument::firstTokenOf(int paragraph) const
{
    if (m_paragraphs.isEmpty())
        return 0;
    return m_paragraphs.at(std::clamp(paragraph, 0, int(m_paragraphs.size()) - 1)).firstToken;
}

int RsvpDocument::tokenAtOffset(int offset) const
{
    const int n = size();
    if (n == 0)
        return 0;
    int lo = 0;
    int hi = n - 1;
    // Looks for the first token that ends after the offset. With tokens at 0 to 3 and 4 to 7,
    // offset 3 lies in the gap and gives the second token; an offset past the end gives the last.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (offset < m_tokens[mid].end)
            hi = mid;
        else
            lo = mid + 1;
    }
    return std::clamp(lo, 0, n - 1);
}

int RsvpDocument::textChars() const
{
    int total = 0;
    for (const RsvpParagraph &p : m_paragraphs)
        if (!p.isImage)
            total += int(p.text.size());
    return total;
}

int RsvpDocument::sentenceStart(int t) const
{
    // Needs at least one token, because the upper bound is -1 in an empty document. The controller
    // tests for that before it calls in here.
    return m_starts.at(std::clamp(t, 0, size() - 1));
}

int RsvpDocument::sentenceEnd(int t) const
{
    const int n = size();
    for (int i = std::clamp(t, 0, n - 1); i < n; ++i)
        if (m_tokens[i].breakKind >= RsvpBreak::sentence)
            return i;
    return n - 1;
}

int RsvpDocument::previousSentence(int t) const
{
    const int b = sentenceStart(t);
    // From the first or second token of a sentence it goes to the sentence before, from further in
    // to the start of the current one. With starts at 0 and 5, token 8 gives 5 and token 6 gives
    // 0.
    if (t - b > 1)
        return b;
    if (b == 0)
        return 0;
    return sentenceStart(b - 1);
}

int RsvpDocument::resumeFrom(int t) const
{
    int r = std::clamp(t, 0, size() - 1);
    int steps = 0;
    // Goes back at most six tokens and stops right after any pause, clauses included. From token
    // 12 with a clause ending at 9 it gives 10.
    while (r > 0 && steps < 6 && m_tokens[r - 1].breakKind == RsvpBreak::none) {
        --r;
        ++steps;
    }
    return r;
}

void RsvpDocument::fillSuffixTables() const
{
    if (m_suffixWeight)
        return;
    const int n = size();
    // One entry more than there are tokens, so a position just past the end reads 0. Weights 1, 2,
    // 3 give 6, 5, 3, 0.
    QList<double> weight(n + 1, 0.0);
    QList<int> images(n + 1, 0);
    for (int t = n - 1; t >= 0; --t) {
        weight[t] = weight[t + 1] + m_tokens[t].weight;
        images[t] = images[t + 1] + (m_tokens[t].isImage ? 1 : 0);
    }
    m_suffixImages = std::move(images);
    // This table doubles as the sign that both are filled, so it is set last.
    m_suffixWeight = std::move(weight);
}

double RsvpDocument::weightFrom(int t) const
{
    fillSuffixTables();
    return m_suffixWeight->at(std::clamp(t, 0, size()));
}

int RsvpDocument::imagesFrom(int t) const
{
    fillSuffixTables();
    return m_suffixImages.at(std::clamp(t, 0, size()));
}

bool rsvpSupportsText(const QString &text)
{
    // Judges by the first 4000 code units, however long the text is.
    const QStringView sample = QStringView(text).left(4000);
    int letters = 0;
    int unsegmented = 0;
    for (const RsvpGrapheme &g : rsvpGraphemes(sample)) {
        const QStringView ch = sample.mid(g.start, g.length);
        if (!isRsvpLetter(ch))
            continue;
        ++letters;
        if (isRsvpUnsegmented(ch))
            ++unsegmented;
    }
    // Refuses text in which a third or more of the letters are unsegmented: 3 of 9 is refused, 3
    // of 10 passes. Text without letters is accepted.
    return !(letters > 0 && 3 * unsegmented >= letters);
}

void setRsvpLanguageDetector(RsvpLanguageDetector detector)
{
    languageDetector() = std::move(detector);
}

int rsvpEffectiveChunk(int setting, const QString &text)
{
    // A setting of 1 or more wins, capped at 3. Zero or less leaves it to the detector: two words
    // for "vi", otherwise one, also when there is no detector or no answer.
    if (setting >= 1)
        return std::clamp(setting, 1, 3);
    const RsvpLanguageDetector &detect = languageDetector();
    const std::optional<QString> code = detect ? detect(text) : std::nullopt;
    return code && *code == QLatin1String("vi") ? 2 : 1;
}

QCoro::Task<RsvpDocument> buildRsvpDocument(QString text, int chunk)
{
    // A short text is built right here without suspending, so the result is ready when the call
    // returns.
    if (text.size() < kRsvpWorkerThreshold)
        co_return RsvpDocument::build(text, chunk);
    // The worker gets its own deep copy, so no reference count is shared across threads while it runs.
    QString copy(text.constData(), text.size());
    auto work = QtConcurrent::run([copy = std::move(copy), chunk] { return RsvpDocument::build(copy, chunk); });
    RsvpDocument document = co_await work;
    co_return document;
}

void RsvpDocumentRequests::request(QString text, int chunk, std::function<void(RsvpDocument)> arrived)
{
    // Raised before the build starts, so that any build still running finds a different number
    // when it finishes and does not deliver.
    const quint64 mine = ++*m_generation;
    auto task = deliverWhenCurrent(m_generation, mine, std::move(text), chunk, std::move(arrived));
    // Dropping a QCoro task does not stop it; the build runs on. For a short text arrived may
    // already have been called before request() returns, so callers must be ready for it first.
    Q_UNUSED(task);
}
