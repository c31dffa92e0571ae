/*
 * Computes reading progress and sorts the shelf. applyNovelSort picks one ordering by key and
 * rearranges the list in place, taking its comparisons from the two compare functions for the
 * source and custom orders. Those functions return a negative, zero or positive number, and the
 * sort lambdas turn that into "less than". Nothing is kept between calls.
 */
#include "features/library/domain/novel_with_progress.h"

#include "shared/utils/novel_utils.h"
#include "shared/utils/source_url.h"

#include <algorithm>

double NovelWithProgress::readPercent() const
{
    // Also keeps the division below from seeing a zero chapter count.
    if (!progress || novel.chapterCount <= 0)
        return 0.0;
    // The index is zero-based, so index 4 of 10 chapters gives 5 / 10 = 0.5. If the list shrank
    // and index 11 of 10 remains, 1.2 is clamped to 1.0.
    const double value = double(progress->chapterIdx + 1) / double(novel.chapterCount);
    return std::clamp(value, 0.0, 1.0);
}

QString sourceGroupKey(const NovelLocal &novel)
{
    return sourceNameFromUrl(novel.sourceUrl).toLower();
}

int compareSourceGroupKeys(const QString &a, const QString &b)
{
    // Equality goes first so that two empty keys compare as 0; the checks below may then assume
    // that at most one side is empty, which std::sort needs for a consistent order.
    if (a == b)
        return 0;
    if (a.isEmpty())
        return 1;
    if (b.isEmpty())
        return -1;
    return QString::compare(a, b, Qt::CaseSensitive) < 0 ? -1 : 1;
}

int compareShelfOrder(std::optional<double> positionA, const QDateTime &addedA, const QString &keyA,
                      std::optional<double> positionB, const QDateTime &addedB, const QString &keyB)
{
    if (!positionA && positionB)
        return -1;
    if (positionA && !positionB)
        return 1;
    // Positions 1.5 and 2.0 give -1 here; two equal positions, or two missing ones, fall through
    // to the date.
    if (positionA && positionB && *positionA != *positionB)
        return *positionA < *positionB ? -1 : 1;
    if (addedA != addedB)
        return addedA > addedB ? -1 : 1;
    const int byKey = QString::compare(keyA, keyB, Qt::CaseSensitive);
    return byKey < 0 ? -1 : (byKey > 0 ? 1 : 0);
}

void applyNovelSort(QList<NovelLocal> &novels, const QString &sort)
{
    using namespace LibrarySortKey;
    if (sort == lastRead) {
        std::sort(novels.begin(), novels.end(),
                  [](const NovelLocal &a, const NovelLocal &b) { return a.lastReadAt > b.lastReadAt; });
    } else if (sort == dateAdded) {
        std::sort(novels.begin(), novels.end(),
                  [](const NovelLocal &a, const NovelLocal &b) { return a.addedAt > b.addedAt; });
    } else if (sort == titleAZ) {
        // Plain code units: upper-case initials come before lower-case ones. Titles computed once per novel.
        QList<std::pair<QString, NovelLocal>> keyed;
        keyed.reserve(novels.size());
        // The braced list is evaluated left to right, so the title is read before the novel is
        // moved out. Keep the title first.
        for (NovelLocal &novel : novels)
            keyed.append({NovelDisplay::displayTitle(novel), std::move(novel)});
        std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
            return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
        });
        // The moved-from slots are refilled by index; keyed has exactly one element per novel.
        for (qsizetype i = 0; i < keyed.size(); ++i)
            novels[i] = std::move(keyed[i].second);
    } else if (sort == source) {
        // Keys and lower-cased titles computed once per novel, not once per comparison.
        struct Keyed {
            QString source;
            QString title;
            NovelLocal novel;
        };
        QList<Keyed> keyed;
        keyed.reserve(novels.size());
        // As above, both keys must be computed before the move in the last place.
        for (NovelLocal &novel : novels)
            keyed.append({sourceGroupKey(novel), NovelDisplay::displayTitle(novel).toLower(), std::move(novel)});
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
            const int bySource = compareSourceGroupKeys(a.source, b.source);
            if (bySource != 0)
                return bySource < 0;
            return QString::compare(a.title, b.title, Qt::CaseSensitive) < 0;
        });
        for (qsizetype i = 0; i < keyed.size(); ++i)
            novels[i] = std::move(keyed[i].novel);
    } else if (sort == custom) {
        std::sort(novels.begin(), novels.end(), [](const NovelLocal &a, const NovelLocal &b) {
            return compareShelfOrder(a.shelfPosition, a.addedAt, a.novelKey, b.shelfPosition, b.addedAt, b.novelKey) < 0;
        });
    }
}
