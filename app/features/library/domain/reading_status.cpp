#include "features/library/domain/reading_status.h"

QString ReadingStatuses::id(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::reading:
        return QStringLiteral("reading");
    case ReadingStatus::marinating:
        return QStringLiteral("marinating");
    case ReadingStatus::plan:
        return QStringLiteral("plan");
    case ReadingStatus::finished:
        return QStringLiteral("finished");
    case ReadingStatus::dropped:
        return QStringLiteral("dropped");
    }
    return {};
}

std::optional<ReadingStatus> ReadingStatuses::fromId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    for (ReadingStatus status : all) {
        if (ReadingStatuses::id(status) == trimmed)
            return status;
    }
    return std::nullopt;
}

unsigned ReadingStatuses::colour(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::reading:
        return 0xFF2E7DD7;
    case ReadingStatus::marinating:
        return 0xFFD98A1C;
    case ReadingStatus::plan:
        return 0xFF7A5AC8;
    case ReadingStatus::finished:
        return 0xFF2E9E5B;
    case ReadingStatus::dropped:
        return 0xFFC94A4A;
    }
    return 0xFF888888;
}

QString ReadingStatuses::iconName(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::reading:
        return QStringLiteral("menu_book");
    case ReadingStatus::marinating:
        return QStringLiteral("hourglass");
    case ReadingStatus::plan:
        return QStringLiteral("bookmark_add");
    case ReadingStatus::finished:
        return QStringLiteral("check_circle");
    case ReadingStatus::dropped:
        return QStringLiteral("block");
    }
    return {};
}

QString ReadingStatuses::filterKey(const std::optional<QString> &stored)
{
    const auto status = fromId(stored);
    return status ? id(*status) : kNoStatusKey;
}
