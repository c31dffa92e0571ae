/*
 * Groups a comic's pages into sheets and works out the rectangles they are drawn in. Aspects are
 * height divided by width, so a page below kComicWideAspect is a wide one and is never paired.
 * comicSheetOf searches the list comicSheets builds, and comicSpreadLayout places one sheet's
 * pages with comicFitRect.
 */
#include "comic_spreads.h"

#include <algorithm>

double comicTrimAspect(const QList<double> &aspects)
{
    QList<double> normal;
    for (double a : aspects)
        if (a >= kComicWideAspect)
            normal.append(a);
    if (normal.isEmpty())
        return 1.5;
    std::sort(normal.begin(), normal.end());
    // The median, so a few odd pages don't sway it; of an even count, the upper middle one.
    return normal[normal.size() / 2];
}

QList<ComicSheet> comicSheets(const QList<double> &aspects, bool spreads)
{
    QList<ComicSheet> sheets;
    const int n = int(aspects.size());
    if (!spreads) {
        for (int i = 0; i < n; ++i)
            sheets.append({i, std::nullopt});
        return sheets;
    }
    if (n == 0)
        return sheets;
    // The first page stands alone, so five normal pages give {0}, {1, 2}, {3, 4}.
    sheets.append({0, std::nullopt});
    for (int i = 1; i < n;) {
        const bool normal = aspects[i] >= kComicWideAspect;
        if (normal && i + 1 < n && aspects[i + 1] >= kComicWideAspect) {
            sheets.append({i, i + 1});
            i += 2;
        } else {
            sheets.append({i, std::nullopt});
            i += 1;
        }
    }
    return sheets;
}

int comicSheetOf(const QList<ComicSheet> &sheets, int page)
{
    if (sheets.isEmpty())
        return 0;
    // Needs sheets ascending by first page. The second page of a pair finds its pair: with {0},
    // {1, 2}, page 2 gives sheet 1.
    const auto it = std::upper_bound(sheets.begin(), sheets.end(), page,
                                     [](int p, const ComicSheet &s) { return p < s.first; });
    return it == sheets.begin() ? 0 : int(it - sheets.begin()) - 1;
}

QRectF comicFitRect(const QRectF &rect, double aspect)
{
    // Aspect 1.5 in 300 × 300 gives 200 × 300, centred at x = 50.
    const double w = std::min(rect.width(), rect.height() / aspect);
    const double h = aspect * w;
    return QRectF(rect.x() + (rect.width() - w) / 2, rect.y() + (rect.height() - h) / 2, w, h);
}

QRectF comicBookRect(const QSizeF &surface, std::optional<double> spine, double trimAspect)
{
    const double s = spine.value_or(surface.width() / 2);
    // One page's width, limited by the side nearer the spine and by the height; 0 when the spine
    // lies outside the surface.
    const double half = std::max(0.0, std::min({s, surface.width() - s, surface.height() / trimAspect}));
    const double h = trimAspect * half;
    return QRectF(s - half, (surface.height() - h) / 2, 2 * half, h);
}

QList<ComicPlacedLeaf> comicSpreadLayout(const ComicSheet &sheet, int sheetIndex, const QSizeF &size,
                                         const std::function<double(int)> &aspectOf)
{
    const double spine = size.width() / 2;
    const QRectF left(0, 0, spine, size.height()), right(spine, 0, size.width() - spine, size.height());
    const auto againstSpine = [&](int page, bool onLeft) {
        QRectF r = comicFitRect(onLeft ? left : right, aspectOf(page));
        // comicFitRect centres the page; this moves it to the spine so that a pair meets without a
        // gap.
        r.moveLeft(onLeft ? spine - r.width() : spine);
        return ComicPlacedLeaf{onLeft ? ComicLeaf::verso : ComicLeaf::recto, page, r};
    };
    if (sheet.second)
        return {againstSpine(sheet.first, true), againstSpine(*sheet.second, false)};
    if (aspectOf(sheet.first) < kComicWideAspect)
        return {{ComicLeaf::both, sheet.first, comicFitRect(QRectF(QPointF(0, 0), size), aspectOf(sheet.first))}};
    // A lone page goes on the left, except on sheet 0, where it goes on the right.
    return {againstSpine(sheet.first, sheetIndex != 0)};
}
