/*
 * Converts saved shelf settings into values the interface can use and places the columns popover
 * beside its button. The functions share no mutable state: kind lookup reuses the kind-to-id
 * function, and column counts are stored as given and checked only when read.
 */
#include "features/library/domain/shelf_settings.h"

#include <algorithm>

#include <QList>

QString shelfKindId(LibraryShelfKind kind)
{
    switch (kind) {
    case LibraryShelfKind::novels:
        return QStringLiteral("novels");
    case LibraryShelfKind::books:
        return QStringLiteral("books");
    case LibraryShelfKind::all:
        break;
    }
    return QStringLiteral("all");
}

std::optional<LibraryShelfKind> shelfKindById(const QString &id)
{
    // Matching against shelfKindId keeps each id spelled in one place; a kind left out of this
    // list could not be found by its id.
    for (LibraryShelfKind kind : {LibraryShelfKind::all, LibraryShelfKind::novels, LibraryShelfKind::books})
        if (shelfKindId(kind) == id)
            return kind;
    return std::nullopt;
}

const QList<int> &ShelfColumns::choices()
{
    static const QList<int> values{3, 4, 5, 6, 8, 10};
    return values;
}

std::optional<int> ShelfColumns::columnsFor(Orientation orientation) const
{
    const int count = orientation == Orientation::portrait ? portrait : landscape;
    if (choices().contains(count))
        return count;
    return std::nullopt;
}

ShelfColumns ShelfColumns::withValue(Orientation orientation, int count) const
{
    // The count is not checked here: storing 7 is allowed, and columnsFor then reports automatic.
    ShelfColumns copy = *this;
    (orientation == Orientation::portrait ? copy.portrait : copy.landscape) = count;
    return copy;
}

QColor categoryColor(const QString &text)
{
    QString hex = text;
    const qsizetype hash = hex.indexOf(u'#');
    if (hash >= 0)
        hex.remove(hash, 1);
    hex = hex.trimmed();
    bool ok = false;
    quint64 value = hex.isEmpty() || hex.size() > 8 ? 0 : hex.toULongLong(&ok, 16);
    // toULongLong accepts a leading sign, which is not part of a colour, so such text gets the
    // default.
    if (hex.startsWith(u'+') || hex.startsWith(u'-'))
        ok = false;
    if (!ok)
        value = 0xFFD4A574;
    else if (hex.size() == 6)
        value |= 0xFF000000; // red, green and blue only: opaque; other lengths carry their own (often zero) alpha
    return QColor::fromRgba(QRgb(value));
}

double columnsPopoverOffset(double windowWidth, double buttonX, double buttonWidth, bool rightToLeft)
{
    const double wanted = rightToLeft ? buttonX : buttonX + buttonWidth - kColumnsPopoverWidth;
    // The window is never narrower than 420, so the upper bound stays above the lower one.
    const double edge = std::clamp(wanted, 16.0, std::max(16.0, windowWidth - 16 - kColumnsPopoverWidth));
    // Left to right, window 1000, button 40 wide at 950: wanted 642 is held to 636, so the offset
    // is -314.
    const double offset = edge - buttonX;
    return rightToLeft ? -offset : offset;
}
