#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

// What one turn shows: a single page, or a pair of facing pages (second = first + 1).
struct ComicSheet
{
    int first = 0;
    std::optional<int> second;
    bool operator==(const ComicSheet &) const = default;
};

enum class ComicLeaf { both, verso, recto };

struct ComicPlacedLeaf
{
    ComicLeaf leaf = ComicLeaf::both;
    int page = 0;
    QRectF rect;
    bool operator==(const ComicPlacedLeaf &) const = default;
};

// A page wider than tall (aspect = height ÷ width below 0.9): a scanned double page, always alone.
inline constexpr double kComicWideAspect = 0.9;

// The common page shape of a book: the upper median of the normal pages' aspects, 1.5 without any.
double comicTrimAspect(const QList<double> &aspects);
// Every page alone, or with spreads the cover alone and then pairs of normal pages.
QList<ComicSheet> comicSheets(const QList<double> &aspects, bool spreads);
// The sheet showing the page (the last whose first page is not after it); 0 for no sheets.
int comicSheetOf(const QList<ComicSheet> &sheets, int page);
// The largest rectangle of that aspect inside `rect`, centred.
QRectF comicFitRect(const QRectF &rect, double aspect);
// An open book of two trim-shaped pages meeting at the spine (the middle unless given), inside the surface.
QRectF comicBookRect(const QSizeF &surface, std::optional<double> spine, double trimAspect);
// Where the pages of a sheet go on a spread area of `size`: pairs meet at the spine, a wide page takes the whole
// area, the cover lies right of the spine and any other single page left of it.
QList<ComicPlacedLeaf> comicSpreadLayout(const ComicSheet &sheet, int sheetIndex, const QSizeF &size,
                                         const std::function<double(int)> &aspectOf);
