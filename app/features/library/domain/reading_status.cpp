/*
 * Maps each reading status to its id, colour and icon, and reads ids back from stored text. id()
 * is the one place where the id texts are written: fromId() and both filter functions go through
 * it, so parsing and filtering follow a change there.
 */
#include "features/library/domain/reading_status.h"

QString ReadingStatuses::id(ReadingStatus status)
{
    // No default label, so a compiler can warn when a new status lacks a case; the return after
    // the switch serves values outside the enum.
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
    // " plan " is read as plan, while "Plan" matches nothing because the comparison is
    // case-sensitive.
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
        return 0xFF7FB77E;
    case ReadingStatus::marinating:
        return 0xFFE0894A;
    case ReadingStatus::plan:
        return 0xFF7C9BD6;
    case ReadingStatus::finished:
        return 0xFFD4A574;
    case ReadingStatus::dropped:
        return 0xFFD0685E;
    }
    // Neutral opaque grey for a value outside the enum.
    return 0xFF888888;
}

QString ReadingStatuses::iconName(ReadingStatus status)
{
    switch (status) {
    case ReadingStatus::reading:
        return QStringLiteral("play_arrow");
    case ReadingStatus::marinating:
        return QStringLiteral("hourglass_bottom");
    case ReadingStatus::plan:
        return QStringLiteral("schedule");
    case ReadingStatus::finished:
        return QStringLiteral("check");
    case ReadingStatus::dropped:
        return QStringLiteral("close");
    }
    return {};
}

QString ReadingStatuses::filterKey(const std::optional<QString> &stored)
{
    // Parsing first means that unknown stored text lands under the "none" key instead of making a
    // key of its own.
    const auto status = fromId(stored);
    return status ? id(*status) : kNoStatusKey;
}

const QStringList &ReadingStatuses::filterKeys()
{
    // Built on the first call and kept for the whole run, so the returned reference stays valid.
    // The order follows `all`.
    static const QStringList keys = [] {
        QStringList out;
        for (const ReadingStatus status : all)
            out << id(status);
        out << kNoStatusKey;
        return out;
    }();
    return keys;
}
