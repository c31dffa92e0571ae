#pragma once

#include "core/database/tables/generated/novels_table.h"
#include "core/database/tables/generated/reading_progress_table.h"

#include <QList>
#include <optional>

// One row of the novels shelf: the novel, its reading progress (none when never opened) and the other copies
// of the same work folded under it by series grouping.
struct NovelWithProgress
{
    NovelLocal novel;
    std::optional<ReadingProgressLocal> progress;
    QList<NovelWithProgress> members;

    bool isGrouped() const { return !members.isEmpty(); }
    int sourceCount() const { return int(members.size()) + 1; }
    // (chapter being read + 1) / chapter count, clamped to 0..1; the chapter being read counts as read.
    double readPercent() const;

    bool operator==(const NovelWithProgress &other) const
    {
        return novel == other.novel && progress == other.progress && members == other.members;
    }
};

// The source of a novel in filters, facets and the source sort: the source name of its address, lower case.
QString sourceGroupKey(const NovelLocal &novel);
// The empty key sorts after every other key; others by code units.
int compareSourceGroupKeys(const QString &a, const QString &b);

// Sort keys of the shelves.
namespace LibrarySortKey {
inline const QString lastRead = QStringLiteral("lastRead");
inline const QString dateAdded = QStringLiteral("dateAdded");
inline const QString titleAZ = QStringLiteral("titleAZ");
inline const QString source = QStringLiteral("source");
inline const QString custom = QStringLiteral("custom");
} // namespace LibrarySortKey

// The pseudo category of the novels in no category.
inline const QString kUncategorizedCategory = QStringLiteral("__uncategorized__");

// Sorts novels in place for a sort key; an unknown key leaves the order alone. Equal rows keep no particular
// order.
void applyNovelSort(QList<NovelLocal> &novels, const QString &sort);

// The custom shelf order: items without a manual position first, then by ascending position; equal or missing
// positions by the later added date, then the key in code-unit order. Negative when a sorts first.
int compareShelfOrder(std::optional<double> positionA, const QDateTime &addedA, const QString &keyA,
                      std::optional<double> positionB, const QDateTime &addedB, const QString &keyB);
