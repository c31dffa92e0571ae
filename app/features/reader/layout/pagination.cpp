/*
 * Turns a chapter's slices into pages by measuring each paragraph and filling the open page until
 * the next one does not fit. A paragraph that overflows is cut at its measured line starts, moved
 * to the next page, or, in bilingual text, moved together with its source. Slice offsets are
 * carried through every cut, which lets a piece be matched to lines of the paragraph it came from.
 * The page builder holds the open page and the ad count, so ads fall only between pages. The run
 * is a coroutine that can be abandoned at its pauses.
 */
#include "features/reader/layout/pagination.h"

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <chrono>
#include <memory>
#include <vector>

ParagraphSpec paragraphSpecFor(const ParagraphSlice &slice, const PageStyles &styles, double width,
                               double indent)
{
    ParagraphSpec spec;
    spec.text = slice.text;
    spec.style = slice.isTranslationLine ? styles.translation : styles.body;
    spec.quoteStyle = slice.isTranslationLine ? styles.translationQuote : styles.quote;
    spec.align = styles.align;
    spec.direction = paragraphDirection(slice.text, styles.chapterDirection);
    spec.width = width;
    spec.indent = indent;
    spec.continued = slice.continued;
    return spec;
}

ParagraphSlice subSlice(const ParagraphSlice &slice, int a, int b)
{
    // Offsets follow the trimming: for a slice starting at 100, cutting from 10 with one leading
    // space gives a piece starting at 111. The end is derived from the trimmed text, so trailing
    // white space is left out too.
    const QString raw = slice.text.mid(a, b - a);
    const int lead = leadingWhiteSpace(raw);
    ParagraphSlice piece;
    piece.text = trimReaderWhiteSpace(raw);
    piece.start = slice.start + a + lead;
    piece.end = piece.start + int(piece.text.size());
    piece.isTranslationLine = slice.isTranslationLine;
    piece.continued = slice.continued || a > 0;
    return piece;
}

namespace {
// Where a window [from, from + maxChars) of a long text is cut: after the last sentence end, else after the
// last white space, in the window's last 40 %; else at its end, kept off a surrogate pair.
int cutPoint(const QString &text, int from, int maxChars)
{
    // The caller guarantees more than maxChars units after `from`, so reading the text at `end`
    // below stays in range.
    const int end = from + maxChars;
    // For maxChars 1000 the search covers roughly the last 400 units. It runs backwards, so the
    // first match is the latest one and the piece is as long as possible.
    const int earliest = from + maxChars * 3 / 5;
    int space = -1;
    for (int i = end - 1; i > earliest; --i) {
        if (!isReaderWhiteSpace(text.at(i).unicode()))
            continue;
        // The mark must stand directly before white space, so the point in "3.14" is no sentence
        // end.
        const char16_t before = text.at(i - 1).unicode();
        if (before == u'.' || before == u'!' || before == u'?' || before == u'\u2026' || before == u'"'
            || before == u'\u201D')
            return i + 1;
        if (space < 0)
            space = i + 1;
    }
    if (space > 0)
        return space;
    // A low surrogate at `end` means its high half is the last unit of the window; cutting one
    // earlier moves the whole pair to the next piece.
    return text.at(end).isLowSurrogate() ? end - 1 : end;
}
} // namespace

QList<ParagraphSlice> splitLongSlices(const QList<ParagraphSlice> &slices, int maxChars, QList<int> *paragraphOf)
{
    QList<ParagraphSlice> out;
    out.reserve(slices.size());
    if (paragraphOf)
        paragraphOf->clear();
    for (int p = 0; p < slices.size(); ++p) {
        const ParagraphSlice &slice = slices.at(p);
        const int length = int(slice.text.size());
        // A limit below 16 turns splitting off. It also ensures that each cut moves forward, even
        // when it steps back by one for a surrogate pair.
        if (slice.isImage() || maxChars < 16 || length <= maxChars) {
            out.append(slice);
            if (paragraphOf)
                paragraphOf->append(p);
            continue;
        }
        int from = 0;
        while (from < length) {
            const int to = length - from <= maxChars ? length : cutPoint(slice.text, from, maxChars);
            ParagraphSlice piece = subSlice(slice, from, to);
            // A stretch of white space alone trims to nothing and is dropped, but `from` still
            // advances past it.
            if (!piece.text.isEmpty()) {
                out.append(piece);
                if (paragraphOf)
                    paragraphOf->append(p);
            }
            from = to;
        }
    }
    return out;
}

std::optional<double> pieceHeightFromLines(const ParagraphSlice &whole, const ParagraphLayout &measured,
                                           const ParagraphSlice &piece, Qt::LayoutDirection chapterDirection)
{
    const ParagraphSpec &spec = measured.spec();
    // Slice starts are positions in the source, so their difference is the piece's offset within
    // the whole text.
    const int rel = piece.start - whole.start;
    const int relEnd = rel + int(piece.text.size());
    if (spec.dropCap || rel < 0 || relEnd > whole.text.size() || piece.isTranslationLine != whole.isTranslationLine)
        return std::nullopt;
    // Direction is found from a paragraph's own text, so a piece can differ from the whole, and
    // its lines would then break differently.
    if (paragraphDirection(piece.text, chapterDirection) != spec.direction)
        return std::nullopt;
    // Quotations matter only when they are styled differently. If the whole has one at 5 to 40 and
    // the piece covers 20 to 60, the piece must find a run at 0 to 20 by itself; having lost the
    // opening mark it may not, and then it needs its own layout.
    if (!(spec.style == spec.quoteStyle)) {
        QList<std::pair<int, int>> expected;
        for (auto [a, b] : quoteRunsFor(whole.text)) {
            a = std::max(a, rel);
            b = std::min(b, relEnd);
            if (b > a)
                expected.append({a - rel, b - rel});
        }
        if (quoteRunsFor(piece.text) != expected)
            return std::nullopt;
    }
    double height = 0;
    bool startsAtLine = false;
    // Adds up the lines that start inside the piece. One of them must start exactly at the piece,
    // otherwise its line breaks would not match those of the whole.
    for (const ParagraphLine &line : measured.lines()) {
        startsAtLine = startsAtLine || line.start == rel;
        if (line.start >= rel && line.start < relEnd)
            height += line.height;
    }
    if (!startsAtLine || height <= 0)
        return std::nullopt;
    return height;
}

QList<ParagraphSlice> splitOversizedSlice(const ParagraphSlice &slice, const ParagraphLayout &measured,
                                          double pageHeight, std::optional<double> firstPageHeight,
                                          int minHeadLines, int minTailLines)
{
    const QList<ParagraphLine> &lines = measured.lines();
    const int count = int(lines.size());
    if (count < 2)
        return {slice};
    const int length = int(slice.text.size());
    // Turns a line index into a text offset; the index one past the last line stands for the end
    // of the text.
    auto startOf = [&](int k) { return k <= 0 ? 0 : (k < count ? lines.at(k).start : length); };
    auto nonEmpty = [&](int a, int b) { return leadingWhiteSpace(slice.text, a, b) < b - a; };

    QList<ParagraphSlice> pieces;
    int cut = 0;
    if (firstPageHeight) {
        int j = 0;
        double sum = 0;
        // The half unit of tolerance keeps rounding in line heights from pushing out a line that
        // just fits.
        while (j < count && sum + lines.at(j).height <= *firstPageHeight + 0.5) {
            sum += lines.at(j).height;
            ++j;
        }
        // Lines are held back for the tail: if 9 of 10 lines fit and the tail needs 2, the head
        // gets 8. A head below its own minimum returns the slice uncut, which callers recognise by
        // the single element.
        const int head = std::min(j, count - minTailLines);
        if (head < minHeadLines || !nonEmpty(0, startOf(head)))
            return {slice};
        pieces.append(subSlice(slice, 0, startOf(head)));
        cut = head;
    }
    int pieceStart = cut;
    double sum = 0;
    for (int k = cut; k < count; ++k) {
        const double h = lines.at(k).height;
        // With a page of 100 and lines of 30, the fourth line would reach 120, so each piece takes
        // three. The second condition gives every piece at least one line, so a line taller than
        // the page stands alone instead of producing empty pieces.
        if (sum + h > pageHeight + 0.5 && k > pieceStart) {
            if (nonEmpty(startOf(pieceStart), startOf(k)))
                pieces.append(subSlice(slice, startOf(pieceStart), startOf(k)));
            pieceStart = k;
            sum = h;
        } else {
            sum += h;
        }
    }
    if (nonEmpty(startOf(pieceStart), length))
        pieces.append(subSlice(slice, startOf(pieceStart), length));
    if (pieces.isEmpty())
        return {slice};
    return pieces;
}

namespace {

// The state of one run: closed pages, the open page with its spacings, heights and slice indexes.
struct PageBuilder {
    PaginationLayout result;
    ReaderPage open;
    // These three lists run parallel to `open`: the same position describes the same slice, so
    // they must grow and shrink together.
    QList<double> spacings;
    QList<double> heights;
    // The slice's index in the input, or -1 for a piece of a cut paragraph, which keeps such a
    // piece from being moved as half of a bilingual pair.
    QList<int> indexes;
    double running = 0;
    InlineAdPlanner planner;
    int interval;

    PageBuilder(int carryIn, int interval) : planner(carryIn, interval), interval(interval) {}

    // Call it only when no page is open, since it records the number of closed pages. Before the
    // first page closes nothing is placed, and the count stays accrued for a later page.
    void markAdDue()
    {
        if (!result.pages.isEmpty() && interval > 0 && planner.due()) {
            planner.place();
            result.adAfterPages.insert(int(result.pages.size()));
        }
    }
    // Does nothing on an empty page, so repeated calls create no blank pages.
    void flush()
    {
        if (open.isEmpty())
            return;
        result.pages.append(open);
        open.clear();
        spacings.clear();
        heights.clear();
        indexes.clear();
        running = 0;
    }
    // The ad is decided when a page receives its first slice, before that slice's characters
    // count. `allowAd` is false for the last piece of a cut paragraph, so no ad splits it;
    // `countChars` is false when the characters are counted elsewhere.
    void push(const ParagraphSlice &slice, double spacing, double height, int index, bool allowAd = true,
              bool countChars = true)
    {
        if (open.isEmpty() && allowAd)
            markAdDue();
        open.append(slice);
        spacings.append(spacing);
        heights.append(height);
        indexes.append(index);
        running += spacing + height;
        if (countChars && !slice.isTranslationLine)
            planner.feed(int(slice.text.size()));
    }
};

} // namespace

// The input is taken by value because the coroutine outlives the caller's expression once it
// suspends.
QCoro::Task<PaginationLayout> paginateSlicesWithAds(PaginationInput in)
{
    const int interval = in.adInterval;
    // An empty chapter still gets one blank page, so a result without pages means that the run was
    // abandoned.
    if (in.slices.isEmpty()) {
        PaginationLayout empty;
        empty.pages.append(ReaderPage{});
        empty.carryOut = InlineAdPlanner(in.carryIn, interval).carryOut();
        co_return empty;
    }
    PageBuilder b(in.carryIn, interval);
    const bool bilingual = in.indexMap.isBilingual();
    const double limit = in.pageHeight + 0.5;
    auto fits = [&](double h) { return h <= limit; };
    auto measure = [&](const ParagraphSlice &slice) {
        return ParagraphLayout(paragraphSpecFor(slice, in.styles, in.textWidth, in.indent));
    };
    // A piece's height from the measured whole when that is exact, else from its own layout.
    auto pieceHeight = [&](const ParagraphSlice &whole, const ParagraphLayout &layout, const ParagraphSlice &piece) {
        const std::optional<double> known = pieceHeightFromLines(whole, layout, piece, in.styles.chapterDirection);
        return known ? *known : measure(piece).height();
    };
    // True when this slice and the one before it map to the same source paragraph, as a text and
    // its translation do.
    auto sameSource = [&](int i) {
        return bilingual && i > 0 && in.indexMap.toMono(i) == in.indexMap.toMono(i - 1);
    };
    // Cuts a paragraph at line starts so that its first piece fits `firstRoom` (when given) and every other
    // piece a page, each as high as it is painted by itself. A piece laid out alone can break into more lines
    // than it filled in the whole paragraph (a quotation cut open is no longer set in its quote style), so the
    // first piece is cut shorter and any other one cut again until it fits. An empty list: no first piece fits.
    struct Piece {
        ParagraphSlice slice;
        double height;
    };
    auto cutToFit = [&](const ParagraphSlice &slice, const ParagraphLayout &layout, std::optional<double> firstRoom,
                        int minHead, int minTail) {
        QList<Piece> out;
        QList<ParagraphSlice> pieces;
        // Each failed try shrinks the room by the overshoot: with room for 200 and a head painted
        // at 230, the next try uses 170. Shrinking by at least 1 ensures progress, and the attempt
        // limit ends the search with an empty list.
        for (int attempt = 0;; ++attempt) {
            pieces = splitOversizedSlice(slice, layout, in.pageHeight, firstRoom, minHead, minTail);
            if (!firstRoom)
                break;
            if (pieces.size() < 2 || attempt == 16)
                return QList<Piece>{};
            const double head = pieceHeight(slice, layout, pieces.first());
            if (head <= *firstRoom + 0.5) {
                out.append({pieces.takeFirst(), head});
                break;
            }
            firstRoom = *firstRoom - std::max(1.0, head - *firstRoom);
        }
        // The rest in order; a piece taller than a page as painted is cut again by its own lines (a bounded
        // number of times: a single line taller than the page stays as it is).
        struct Work {
            ParagraphSlice piece;
            ParagraphSlice whole; // what it was cut from, laid out as `layout`
            const ParagraphLayout *layout;
        };
        QList<Work> work;
        for (const ParagraphSlice &piece : std::as_const(pieces))
            work.append({piece, slice, &layout});
        // Work items keep raw pointers to these layouts. Holding each through a unique_ptr keeps
        // its address fixed while the vector grows.
        std::vector<std::unique_ptr<ParagraphLayout>> own;
        for (int budget = 64; !work.isEmpty();) {
            const Work w = work.takeFirst();
            const double h = pieceHeight(w.whole, *w.layout, w.piece);
            if (h <= limit || budget <= 0) {
                out.append({w.piece, h});
                continue;
            }
            --budget;
            own.push_back(std::make_unique<ParagraphLayout>(measure(w.piece)));
            const QList<ParagraphSlice> again = splitOversizedSlice(w.piece, *own.back(), in.pageHeight);
            // A piece that yields no second part is kept although it is taller than the page.
            if (again.size() < 2) {
                out.append({w.piece, h});
                continue;
            }
            // Prepending from last to first puts the new pieces in reading order ahead of the
            // remaining work. Each refers to the layout it was just cut from, because its height
            // is looked up there.
            for (int k = int(again.size()) - 1; k >= 0; --k)
                work.prepend({again.at(k), w.piece, own.back().get()});
        }
        return out;
    };

    for (int i = 0; i < in.slices.size(); ++i) {
        if (i > 0 && i % 64 == 0) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await qCoro(turn).waitForTimeout();
            if (in.onYield)
                in.onYield();
            // A missing callback counts as no longer wanted, so any caller with more than 64
            // slices has to set it. Returning the carry-in leaves the ad count as if the run had
            // not happened.
            if (!in.stillWanted || !in.stillWanted())
                co_return PaginationLayout{{}, {}, in.carryIn};
        }
        const ParagraphSlice &slice = in.slices.at(i);
        // An image takes a page of its own and adds no characters. It is appended directly, so the
        // ad check that `push` would make is made here.
        if (slice.isImage()) {
            b.flush();
            b.markAdDue();
            b.result.pages.append(ReaderPage{slice});
            continue;
        }
        if (in.breakBefore && i == *in.breakBefore)
            b.flush();
        // The first slice on a page gets no space above it; a translation sits closer to its
        // source than other paragraphs do.
        const double spacing = b.open.isEmpty() ? 0 : (sameSource(i) ? in.pairSpacing : in.paragraphSpacing);
        const ParagraphLayout layout = measure(slice);
        const double h = layout.height();
        if (fits(b.running + spacing + h)) {
            b.push(slice, spacing, h, i);
            continue;
        }
        // Fills the rest of the page with the start of the paragraph, leaving at least two lines
        // on each side of the cut. Bilingual text skips this so that a pair can move as a unit.
        if (!b.open.isEmpty() && !bilingual) {
            const QList<Piece> pieces = cutToFit(slice, layout, in.pageHeight - b.running - spacing, 2, 2);
            if (pieces.size() >= 2) {
                b.push(pieces.first().slice, spacing, pieces.first().height, -1, true, false);
                // The whole paragraph is counted once here, which is why neither of its pushed
                // pieces counts its own characters.
                if (!slice.isTranslationLine && interval > 0)
                    b.planner.feed(int(slice.text.size()));
                b.flush();
                // Middle pieces fill pages by themselves; the last one stays on an open page so
                // that following paragraphs can join it.
                for (int k = 1; k + 1 < pieces.size(); ++k)
                    b.result.pages.append(ReaderPage{pieces.at(k).slice});
                b.push(pieces.last().slice, 0, pieces.last().height, -1, false, false);
                continue;
            }
        }
        // Taller than a page, so it starts on a fresh one and is cut wherever needed, with single
        // lines allowed at either side. The ad check comes before its first page, as the pieces
        // bypass the one in `push`.
        if (!fits(h)) {
            b.flush();
            b.markAdDue();
            const QList<Piece> pieces = cutToFit(slice, layout, std::nullopt, 1, 1);
            for (int k = 0; k + 1 < pieces.size(); ++k)
                b.result.pages.append(ReaderPage{pieces.at(k).slice});
            if (!slice.isTranslationLine && interval > 0)
                b.planner.feed(int(slice.text.size()));
            b.push(pieces.last().slice, 0, pieces.last().height, -1, false, false);
            continue;
        }
        // The source ends the open page and its translation does not fit there, but both fit on
        // one page: at heights 300 and 200 with spacing 8, a page of 600 holds the 508. The source
        // is then taken back and starts the next page with its translation.
        if (sameSource(i) && !b.open.isEmpty() && b.indexes.last() == i - 1
            && fits(b.heights.last() + in.pairSpacing + h)) {
            const ParagraphSlice taken = b.open.takeLast();
            const double takenSpacing = b.spacings.takeLast();
            const double takenHeight = b.heights.takeLast();
            b.indexes.removeLast();
            b.running -= takenSpacing + takenHeight;
            b.flush();
            // The source was counted when it was first pushed, so it is not counted again. An ad
            // may still come before the pair.
            b.push(taken, 0, takenHeight, i - 1, true, false);
            b.push(slice, in.pairSpacing, h, i);
            continue;
        }
        b.flush();
        b.push(slice, 0, h, i);
    }
    b.flush();
    // Characters past the last placed ad go on to the next chapter; no ad is placed after the
    // final page here.
    b.result.carryOut = b.planner.carryOut();
    co_return b.result;
}

PageStyles pageStylesFor(const QString &family, double fontSize, double lineHeight, bool italicQuotes,
                         const QColor &text, ParagraphAlign align, Qt::LayoutDirection chapterDirection,
                         const QColor &translationText)
{
    PageStyles s;
    s.body.family = family;
    s.body.fontSize = fontSize;
    s.body.lineHeight = lineHeight;
    s.body.color = text;
    // Derived styles are copies, so each base must be complete first. When the quote style ends up
    // equal to the body, piece heights can be read from the whole paragraph without comparing
    // quotations.
    s.quote = s.body.withItalic(italicQuotes);
    s.translation = s.body;
    // A body size of 20 gives translation lines of 18.8.
    s.translation.fontSize = fontSize * kTranslationLineScale;
    if (translationText.isValid())
        s.translation.color = translationText;
    // Copied after the colour is set, so quotations in a translation share its colour and size.
    s.translationQuote = s.translation.withItalic(italicQuotes);
    s.align = align;
    s.chapterDirection = chapterDirection;
    return s;
}
