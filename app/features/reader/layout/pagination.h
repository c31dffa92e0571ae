#pragma once

#include "features/reader/layout/inline_ad_planner.h"
#include "features/reader/layout/paragraph_index_map.h"
#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/layout/paragraph_slice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

using ReaderPage = QList<ParagraphSlice>;

// The result of one layout run: content pages (the chapter title page is not among them), the content-page
// counts after which an inline ad page is due, and the planner's carry-out.
struct PaginationLayout {
    QList<ReaderPage> pages;
    QSet<int> adAfterPages;
    int carryOut = 0;
};

// The styles a chapter is laid out with.
struct PageStyles {
    ParagraphTextStyle body;
    ParagraphTextStyle quote;
    ParagraphTextStyle translation;
    ParagraphTextStyle translationQuote;
    ParagraphAlign align = ParagraphAlign::left;
    Qt::LayoutDirection chapterDirection = Qt::LeftToRight; // fallback of each paragraph's own direction
};

struct PaginationInput {
    int carryIn = 0;
    int adInterval = 0;                 // ≤ 0: no ads planned
    std::optional<int> breakBefore;      // this slice always heads a page
    ParagraphIndexMap indexMap;
    std::function<bool()> stillWanted;   // asked at every yield
    QList<ParagraphSlice> slices;
    double indent = 0;
    double pageHeight = 1;
    double textWidth = 1;
    double pairSpacing = 0;
    double paragraphSpacing = 16;
    PageStyles styles;
    // Called after every yield with the time since the previous one (the benchmark reads the longest).
    std::function<void()> onYield;
};

// How a slice is laid out for measuring and painting (styles, direction, indent).
ParagraphSpec paragraphSpecFor(const ParagraphSlice &slice, const PageStyles &styles, double width,
                               double indent);

// Lays the slices out into pages; gives the event loop a turn before every 64th slice and returns an empty
// result with the carry-in when the caller no longer wants it.
QCoro::Task<PaginationLayout> paginateSlicesWithAds(PaginationInput input);

// Cuts a paragraph at line starts into pieces that fit; one element (the slice itself) when it is not cut.
QList<ParagraphSlice> splitOversizedSlice(const ParagraphSlice &slice, const ParagraphLayout &measured,
                                          double pageHeight, std::optional<double> firstPageHeight = {},
                                          int minHeadLines = 1, int minTailLines = 1);

// The piece of a slice between two offsets of its text, trimmed.
ParagraphSlice subSlice(const ParagraphSlice &slice, int a, int b);

// Cuts every text paragraph longer than `maxChars` code units into pieces of at most that many, each ending
// after a sentence end or else a space in the last 40 % of its window (never inside a surrogate pair); the
// pieces after the first are `continued`. Images and shorter paragraphs stay whole. `paragraphOf`, when given,
// receives for each piece the index of the slice it came from.
QList<ParagraphSlice> splitLongSlices(const QList<ParagraphSlice> &slices, int maxChars,
                                      QList<int> *paragraphOf = nullptr);
// The height of a piece cut from a measured paragraph at one of its line starts, taken from the whole
// paragraph's lines when the piece would be styled and directed exactly as that part of the whole was (then it
// breaks into the same lines); none when it must be laid out itself.
std::optional<double> pieceHeightFromLines(const ParagraphSlice &whole, const ParagraphLayout &measured,
                                           const ParagraphSlice &piece, Qt::LayoutDirection chapterDirection);

// A translation line's size against the body's.
inline constexpr double kTranslationLineScale = 0.94;

// The styles of a chapter from the reader's typography: quotes italic when asked, translation lines at
// `kTranslationLineScale` of the body size in the same face, in `translationText` (the body's colour when that is
// invalid). Both the page layout and the painted paragraphs use it.
PageStyles pageStylesFor(const QString &family, double fontSize, double lineHeight, bool italicQuotes,
                         const QColor &text, ParagraphAlign align, Qt::LayoutDirection chapterDirection,
                         const QColor &translationText = QColor());
