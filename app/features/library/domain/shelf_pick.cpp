/*
 * Supplies the choices and the geometry of the random shelf pick. One part draws an index and
 * fills a ring of twelve slots around it, another sizes the hero cover for the window, and a third
 * gives the ring's angle over time. The caller owns the random generator and the set of seen
 * indexes, which the draw updates.
 */
#include "features/library/domain/shelf_pick.h"

#include <algorithm>
#include <cmath>

#include <algorithm>

int pickNextIndex(int count, std::optional<int> last, QRandomGenerator &random, QSet<int> &seen)
{
    QList<int> candidates;
    // An empty last differs from every index, so the first draw excludes nothing on its account.
    for (int i = 0; i < count; ++i)
        if (!seen.contains(i) && i != last)
            candidates << i;
    // The cycle is used up, so a new one starts. With 3 items and last 2, the choice is between 0
    // and 1; a single item may repeat.
    if (candidates.isEmpty()) {
        seen.clear();
        for (int i = 0; i < count; ++i)
            if (i != last || count == 1)
                candidates << i;
    }
    const int pick = candidates.at(int(random.bounded(qsizetype(candidates.size()))));
    seen.insert(pick);
    return pick;
}

QList<int> ringSlots(int count, QRandomGenerator &random, int target, int targetSlot)
{
    QList<int> others;
    for (int i = 0; i < count; ++i)
        if (i != target)
            others << i;
    // A Fisher-Yates shuffle: the bound i + 1 lets an item stay where it is.
    for (qsizetype i = others.size() - 1; i > 0; --i)
        others.swapItemsAt(i, qsizetype(random.bounded(i + 1)));
    QList<int> ring;
    int k = 0;
    for (int j = 0; j < 12; ++j) {
        if (j == targetSlot || others.isEmpty())
            ring << target;
        else
            ring << others.at(k++ % others.size());
    }
    return ring;
}

ShelfPickStage shelfPickStage(QSizeF size, double topInset, double bottomInset)
{
    ShelfPickStage stage;
    // A 400 by 800 window without insets gives min(168, 240) = 168, already inside 96 to 300.
    const double w = std::clamp(std::min(0.42 * size.width(), 0.3 * (size.height() - topInset - bottomInset)), 96.0, 300.0);
    stage.heroWidth = w;
    stage.heroRect = QRectF((size.width() - w) / 2, topInset + std::max(0.09 * size.height(), 56.0), w, 1.5 * w);
    stage.cardSize = QSizeF(0.64 * w, 0.96 * w);
    // At width 300 the ratio of about 1.78 is capped at 1.7, giving 1.35.
    stage.uiScale = std::clamp(1 + 0.5 * (std::clamp(w / 169, 1.0, 1.7) - 1), 1.0, 1.35);
    return stage;
}

double ringAngleAt(double ms, double end)
{
    constexpr double pi = 3.14159265358979323846;
    if (ms <= 240)
        return -8 * std::sin(pi * ms / 480);
    const double p = std::clamp((ms - 240) / 2700, 0.0, 1.0);
    const double eased = 1 - std::pow(1 - p, 3.4);
    const double settle = std::clamp((p - 0.76) / 0.24, 0.0, 1.0);
    // At p = 0 this is -8, where the wind-up ends, so the ring does not jump. The sine term is
    // zero until p passes 0.76 and fades out again at p = 1.
    return (end + 8) * eased - 8 + 4.5 * std::sin(pi * settle);
}

std::optional<QString> shelfPickShelfName(const std::optional<QString> &categoryId,
                                          const QList<LibraryCategoryLocal> &categories, const QString &uncategorized)
{
    if (!categoryId)
        return std::nullopt;
    if (*categoryId == QLatin1String("__uncategorized__"))
        return uncategorized;
    for (const LibraryCategoryLocal &category : categories)
        if (category.uuid == *categoryId)
            return category.name;
    return std::nullopt;
}
