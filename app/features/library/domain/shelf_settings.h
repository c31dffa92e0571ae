#pragma once

#include <QColor>
#include <QString>
#include <optional>

// What the library shelf holds: web novels and imported books together, novels only, or books only. The order
// is the order of every list of kinds.
enum class LibraryShelfKind { all, novels, books };

QString shelfKindId(LibraryShelfKind kind);
// The kind whose id equals the text exactly; none for an empty or unknown text.
std::optional<LibraryShelfKind> shelfKindById(const QString &id);

// Covers per row of the shelf grid, per orientation; a count outside `choices()` (0 included) is automatic.
struct ShelfColumns
{
    enum class Orientation { portrait, landscape };

    int portrait = 0;
    int landscape = 0;

    static const QList<int> &choices();
    // The chosen count, or none for automatic.
    std::optional<int> columnsFor(Orientation orientation) const;
    ShelfColumns withValue(Orientation orientation, int count) const;
    // The desktop shelf always uses the landscape count, whatever the window's shape.
    static Orientation orientationOf() { return Orientation::landscape; }
    bool operator==(const ShelfColumns &) const = default;
};

// A category's stored colour text ("#RRGGBB", "RRGGBB" or "#AARRGGBB") as a colour. Alpha comes only from an
// eight-digit value, so a short text such as "#ABC" is opaque (0xFF000ABC) rather than invisible; text that is
// not hexadecimal gives the default category colour 0xFFD4A574.
QColor categoryColor(const QString &text);

// Where the covers-per-row popover (348 wide) opens, as a horizontal offset from the button's left edge: its
// right edge on the button's right edge (its left edge on the button's in right-to-left layouts), kept 16 from
// both window edges; negated in right-to-left layouts.
double columnsPopoverOffset(double windowWidth, double buttonX, double buttonWidth, bool rightToLeft);
inline constexpr double kColumnsPopoverWidth = 348;
// Corner radius of a cell of the mini grid that pictures `count` columns.
inline double miniGridCornerRadius(int count) { return count < 5 ? 1.2 : 0.8; }
