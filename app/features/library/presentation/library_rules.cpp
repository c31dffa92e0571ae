/*
 * Gives QML the library's rules as plain calls: status texts and colours, the item menu, the
 * geometry of arranging, and thin wrappers over domain functions. Status lookups go through one
 * parser, so an unrecognised id is treated alike throughout. Arranging takes two steps: the w, h
 * and x0 from arrangeLayout go back into arrangeTarget with the same column count. No call keeps
 * state for the next.
 */
#include "features/library/presentation/library_rules.h"

#include <QEasingCurve>
#include <algorithm>
#include <cmath>

#include "features/library/domain/shelf_settings.h"
#include "features/library/domain/shelf_pick.h"

#include "features/library/domain/reading_status.h"
#include "l10n/gen/keys/reading.h"

namespace {
// A null string becomes no value, while an empty but non-null one is passed on as text.
std::optional<ReadingStatus> parse(const QString &id)
{
    return ReadingStatuses::fromId(id.isNull() ? std::nullopt : std::optional<QString>(id));
}
} // namespace

bool LibraryRules::hasStatus(const QString &id)
{
    return parse(id).has_value();
}

QString LibraryRules::statusLabel(const QString &id)
{
    const auto status = parse(id);
    if (!status)
        return {};
    // There is no default case, so a compiler can warn when a status is added without a label.
    switch (*status) {
    case ReadingStatus::reading:
        return L10n::readingStatusReading();
    case ReadingStatus::marinating:
        return L10n::readingStatusMarinating();
    case ReadingStatus::plan:
        return L10n::readingStatusPlan();
    case ReadingStatus::finished:
        return L10n::readingStatusFinished();
    case ReadingStatus::dropped:
        return L10n::readingStatusDropped();
    }
    return {};
}

QString LibraryRules::statusFilterLabel(const QString &key)
{
    // Any key without a label of its own gets the no-status text, not only the no-status key.
    const QString label = statusLabel(key);
    return label.isEmpty() ? L10n::readingStatusNone() : label;
}

QVariantList LibraryRules::statusOptions()
{
    auto hint = [](ReadingStatus status) {
        switch (status) {
        case ReadingStatus::reading: return L10n::readingStatusReadingHint();
        case ReadingStatus::marinating: return L10n::readingStatusMarinatingHint();
        case ReadingStatus::plan: return L10n::readingStatusPlanHint();
        case ReadingStatus::finished: return L10n::readingStatusFinishedHint();
        case ReadingStatus::dropped: return L10n::readingStatusDroppedHint();
        }
        return QString();
    };
    QVariantList out;
    for (const ReadingStatus status : ReadingStatuses::all) {
        const QString id = ReadingStatuses::id(status);
        out.append(QVariantMap{{QStringLiteral("id"), id},
                               {QStringLiteral("label"), statusLabel(id)},
                               {QStringLiteral("hint"), hint(status)},
                               {QStringLiteral("colour"), statusColour(id)}});
    }
    // No status is not a ReadingStatus, so the loop cannot produce it; it is added last, with its
    // own fixed grey.
    out.append(QVariantMap{{QStringLiteral("id"), ReadingStatuses::kNoStatusKey},
                           {QStringLiteral("label"), L10n::readingStatusNone()},
                           {QStringLiteral("hint"), L10n::readingStatusNoneHint()},
                           {QStringLiteral("colour"), QColor(0x9E, 0x9E, 0x9E)}});
    return out;
}

QColor LibraryRules::statusColour(const QString &id)
{
    const auto status = parse(id);
    return status ? QColor::fromRgba(ReadingStatuses::colour(*status)) : QColor(Qt::transparent);
}

QString LibraryRules::statusIcon(const QString &id)
{
    const auto status = parse(id);
    return status ? ReadingStatuses::iconName(*status) : QStringLiteral("bookmark_add");
}

QString LibraryRules::statusButtonLabel(const QString &id)
{
    return hasStatus(id) ? statusLabel(id) : L10n::readingStatusSetButton();
}

QString LibraryRules::statusButtonA11y(const QString &id)
{
    return hasStatus(id) ? L10n::readingStatusButtonA11y(statusLabel(id)) : L10n::readingStatusSetButton();
}

double LibraryRules::columnsPopoverX(double windowWidth, double buttonX, double buttonWidth, bool rightToLeft)
{
    // The domain function negates its result in right-to-left layouts, and this undoes it, so QML
    // gets a plain x offset. A right-to-left button at x 10 has its popover edge held to 16: the
    // offset comes back as -6 and leaves here as 6.
    const double offset = columnsPopoverOffset(windowWidth, buttonX, buttonWidth, rightToLeft);
    return rightToLeft ? -offset : offset;
}

double LibraryRules::miniGridRadius(int count)
{
    return miniGridCornerRadius(count);
}

QVariantList LibraryRules::itemMenuEntries(const QString &status, bool canEdit, bool canDownload)
{
    // Entries carry a label key rather than translated text, so the receiver has to look the label
    // up.
    const auto entry = [](const char *id, const char *icon, const char *labelKey, const QString &trailing = {},
                          bool destructive = false) {
        return QVariantMap{{QStringLiteral("id"), QLatin1String(id)},
                           {QStringLiteral("icon"), QLatin1String(icon)},
                           {QStringLiteral("labelKey"), QLatin1String(labelKey)},
                           {QStringLiteral("trailing"), trailing},
                           {QStringLiteral("destructive"), destructive}};
    };
    QVariantList out{entry("status", "bookmark", "libraryStatStatus", hasStatus(status) ? statusLabel(status) : QString()),
                     entry("select", "checklist", "commonSelect"),
                     entry("move", "open_with", "libraryArrangeMove"),
                     entry("markAllRead", "done_all", "libraryMarkAllRead")};
    if (canDownload) {
        // The cloud of "Download all" is drawn in its outlined face (the icon font holds only filled ones).
        QVariantMap download = entry("downloadAll", "cloud_download", "libraryDownloadAll");
        download.insert(QStringLiteral("outlined"), true);
        out << download << entry("epub", "book", "epubExportAction");
    }
    out << entry("category", "bookmark_border", "libraryAddToCategory");
    if (canEdit)
        out << entry("edit", "edit", "libraryEditNovel");
    // The empty map sets the destructive entry apart from the rest; whatever reads the list must
    // accept an entry without an id.
    out << QVariantMap() << entry("remove", "delete_outline", "libraryRemoveFromLibrary", QString(), true);
    return out;
}

QVariantMap LibraryRules::arrangeLayout(double width, int columns)
{
    const int c = std::max(1, columns);
    const double available = width - 28;
    // Gaps are 10 and a tile is at most 84 wide. Width 428 with 4 columns leaves 400: a share
    // would be 92.5, so w is 84, the row takes 366 and x0 is 17. The lower limit keeps w from
    // going negative in a narrow space.
    const double w = std::max(0.0, std::min(84.0, (available - (c - 1) * 10.0) / c));
    const double x0 = (available - (c * w + (c - 1) * 10.0)) / 2;
    return {{QStringLiteral("w"), w}, {QStringLiteral("h"), 1.5 * w}, {QStringLiteral("x0"), x0}};
}

int LibraryRules::arrangeTarget(double centreX, double centreY, int count, int columns, double w, double h, double x0)
{
    if (count <= 0)
        return -1;
    const int c = std::max(1, columns);
    // Rounds up, so 6 items in 4 columns make 2 rows.
    const int rows = (count + c - 1) / c;
    const int column = std::clamp(int(std::floor((centreX - x0) / (w + 10))), 0, c - 1);
    const int row = std::clamp(int(std::floor(centreY / (h + 10))), 0, std::max(rows - 1, 0));
    // The last row may be partly empty, so the index is held to the last item. With 6 items, 4
    // columns, w 84, h 126 and x0 17, a centre at (300, 200) falls in column 3 of row 1, index 7,
    // and gives 5.
    return std::min(column + c * row, count - 1);
}

double LibraryRules::arrangeEdgeSpeed(double y, double height)
{
    // Speed grows evenly from 0 at 72 from an edge to 14 at the edge, and the clamp holds it there
    // beyond: y 36 gives -7. The top is tested first, so it wins where the two bands overlap in a
    // height under 144.
    if (y < 72)
        return -14 * (1 - std::clamp(y / 72, 0.0, 1.0));
    if (y > height - 72)
        return 14 * (1 - std::clamp((height - y) / 72, 0.0, 1.0));
    return 0;
}

double LibraryRules::ringAngleAt(double ms, double end)
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::ringAngleAt(ms, end);
}

QVariantMap LibraryRules::pickStage(double width, double height, double topInset, double bottomInset)
{
    // The stage is flattened into named numbers, so these keys are what QML depends on.
    const ShelfPickStage stage = shelfPickStage(QSizeF(width, height), topInset, bottomInset);
    return {{QStringLiteral("x"), stage.heroRect.x()},
            {QStringLiteral("y"), stage.heroRect.y()},
            {QStringLiteral("width"), stage.heroRect.width()},
            {QStringLiteral("height"), stage.heroRect.height()},
            {QStringLiteral("cardWidth"), stage.cardSize.width()},
            {QStringLiteral("cardHeight"), stage.cardSize.height()},
            {QStringLiteral("scale"), stage.uiScale}};
}

double LibraryRules::cubic(double x1, double y1, double x2, double y2, double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) and must end at (1, 1) to be a full easing curve. The x values
    // are time, so x1 and x2 need to stay within 0 to 1 for each moment to have one value.
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}
