#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A user's reading status of a novel or book. The id is what the row stores and the sync sends.
enum class ReadingStatus { reading, marinating, plan, finished, dropped };

namespace ReadingStatuses {
inline constexpr ReadingStatus all[] = {ReadingStatus::reading, ReadingStatus::marinating, ReadingStatus::plan,
                                        ReadingStatus::finished, ReadingStatus::dropped};
QString id(ReadingStatus status);
// The status whose id equals the trimmed text (exact, case-sensitive); none for null or any other text.
std::optional<ReadingStatus> fromId(const std::optional<QString> &id);
// The status colour (ARGB) and an icon name, shared by the ribbon, chips and the status button.
unsigned colour(ReadingStatus status);
QString iconName(ReadingStatus status);
// The shelf filter key of a stored status: its id, or "none" for no (recognised) status.
QString filterKey(const std::optional<QString> &stored);
inline const QString kNoStatusKey = QStringLiteral("none");
// Every filter key in the shelves' order: the statuses' ids, then "none".
const QStringList &filterKeys();
} // namespace ReadingStatuses

// Which table a status operation addresses.
enum class ReadingStatusShelf { novels, books };

// How a novel is examined for new chapters (assigned by the update checks).
enum class UpdateCheckMode { automatic, manual, completed, local };

// The reading status of a row with a `readingStatus` field (novels row, book row or book record).
template <class Row>
std::optional<ReadingStatus> readingStatusValue(const Row &row)
{
    return ReadingStatuses::fromId(row.readingStatus);
}
template <class Row>
QString readingStatusFilterKey(const Row &row)
{
    return ReadingStatuses::filterKey(row.readingStatus);
}
