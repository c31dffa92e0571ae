#pragma once

#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QStringList>
#include <QQuickWindow>
#include <QString>
#include <QtCore/qtestsupport_core.h>
#include "core/theme/accent.h"
#include "support/wait_until.h"

// Why a text field is not drawn filled, or empty when it is: its background must be a visible fill as high as the
// field (a line under the text alone is an unfilled field).
inline QString unfilledFieldReason(QQuickItem *field)
{
    auto *background = field->property("background").value<QQuickItem *>();
    if (!background)
        return QStringLiteral("no background");
    if (background->property("color").value<QColor>().alphaF() <= 0.0)
        return QStringLiteral("a transparent background");
    if (background->height() < field->height() - 1)
        return QStringLiteral("a background %1 high under a field %2 high").arg(background->height()).arg(field->height());
    return {};
}

// Why a filled text field is not drawn in a surface's own palette, or empty when it is: filled as above, with the
// palette's fill behind the text and its edge colour around it, and the field's text readable on that fill
// (contrast at least 4.5:1).
inline QString offPaletteFieldReason(QQuickItem *field, const QColor &fill, const QColor &edge)
{
    if (const QString unfilled = unfilledFieldReason(field); !unfilled.isEmpty())
        return unfilled;
    auto *background = field->property("background").value<QQuickItem *>();
    const QColor drawn = background->property("color").value<QColor>();
    if (drawn != fill)
        return QStringLiteral("filled with %1, not %2").arg(drawn.name(QColor::HexArgb), fill.name(QColor::HexArgb));
    const QObject *border = background->property("border").value<QObject *>();
    const QColor line = border ? border->property("color").value<QColor>() : QColor();
    if (!field->hasActiveFocus() && line != edge)
        return QStringLiteral("edged with %1, not %2").arg(line.name(QColor::HexArgb), edge.name(QColor::HexArgb));
    const QColor text = field->property("color").value<QColor>();
    if (const double ratio = contrastRatio(text, drawn); ratio < 4.5)
        return QStringLiteral("text %1 on %2 has a contrast of %3").arg(text.name(QColor::HexArgb), drawn.name()).arg(ratio);
    return {};
}

// The first item in `item`'s tree (itself included) with that object name, or null.
inline QQuickItem *findItemByName(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItemByName(child, name))
            return found;
    return nullptr;
}

// Whether the item and every item above it are visible and not fully transparent.
inline bool shownOnScreen(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() == 0)
            return false;
    return true;
}

// The shown texts under `item` (itself included) set in none of `families`, each by its text: a text that
// names no family falls back to the system's default typeface.
inline QStringList textsOutsideFamilies(QQuickItem *item, const QStringList &families)
{
    QStringList out;
    if (item->inherits("QQuickText") && shownOnScreen(item) && !families.contains(item->property("font").value<QFont>().family()))
        out << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        out += textsOutsideFamilies(child, families);
    return out;
}

// The glyph a button draws from the icon font ("edit_note", "delete", ...): the text of the first shown item under
// it set in that font, or empty when it draws none.
inline QString shownGlyphOf(QQuickItem *item)
{
    if (item->inherits("QQuickText") && shownOnScreen(item)
        && item->property("font").value<QFont>().family() == QLatin1String("Material Icons"))
        return item->property("text").toString();
    for (QQuickItem *child : item->childItems()) {
        const QString glyph = shownGlyphOf(child);
        if (!glyph.isEmpty())
            return glyph;
    }
    return {};
}

// The top of the window's item tree, above the content item: popups and sheets are shown under it.
inline QQuickItem *sceneRootOf(QQuickWindow *window)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return root;
}

// Whether every popup of the window (sheets, dialogs, menus) has finished opening or closing. A popup that is
// closing stays on screen for its closing transition (a Material dialog's takes up to 220 ms), and a modal one
// takes every click made meanwhile itself: a click meant for what lies under it waits for this.
inline bool popupsAtRest(QQuickWindow *window)
{
    QList<QObject *> popups = window->findChildren<QObject *>();
    popups += sceneRootOf(window)->findChildren<QObject *>();
    for (QObject *popup : popups) {
        if (!popup->inherits("QQuickPopup"))
            continue;
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        QQuickItem *frame = content ? content->parentItem() : nullptr;
        // On screen and not opened, or opened and not on screen yet: between the two.
        if (frame && frame->isVisible() != popup->property("opened").toBool())
            return false;
    }
    return true;
}

// The item of that name once it is shown anywhere in the window (popups included), or null after `ms`.
inline QQuickItem *waitForShownItem(QQuickWindow *window, const QString &name, int ms = kPatienceMs)
{
    QQuickItem *found = nullptr;
    const bool came = QTest::qWaitFor([&] {
        found = findItemByName(sceneRootOf(window), name);
        return found && shownOnScreen(found);
    }, ms);
    return came ? found : nullptr;
}
