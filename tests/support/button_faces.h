#pragma once

#include <QByteArray>
#include <QColor>
#include <QQuickItem>
#include <QSet>
#include <QStringList>
#include <functional>

// The shown buttons under `root` whose face is drawn smaller than the box the page gave them. The controls'
// style keeps insets around a button's background, so a button laid out 50 high with a face of its own shows a
// pill 38 high unless the page clears them. Only faces a page draws are looked at (a filled or bordered rectangle,
// or an item holding what it draws); the style's own ripples, a hover highlight and a bare item are left out. Buttons are named by
// their object name, or their type when they have none.
inline QStringList buttonsDrawnSmallerThanSized(QObject *root)
{
    QStringList out;
    QSet<QObject *> seen;
    const std::function<void(QObject *)> walk = [&](QObject *object) {
        if (!object || seen.contains(object))
            return;
        seen.insert(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->isVisible() && item->inherits("QQuickAbstractButton")) {
            auto *face = item->property("background").value<QQuickItem *>();
            const QByteArray kind = face ? QByteArray(face->metaObject()->className()) : QByteArray();
            const auto paints = [face] {
                // A rectangle's border reads 1 px of opaque black until someone sets it, and is drawn only then.
                const QObject *border = face->property("border").value<QObject *>();
                const qreal width = border ? border->property("width").toReal() : 0;
                const QColor line = border ? border->property("color").value<QColor>() : QColor();
                const bool bordered = width > 0 && line.alpha() > 0 && !(width == 1 && line == QColor(Qt::black));
                return face->property("color").value<QColor>().alpha() > 0 || bordered;
            };
            // A highlight that shows only under the pointer is the style's business, whatever its size.
            const bool draws = face && face->isVisible() && !item->property("hovered").toBool() &&
                               ((kind == "QQuickRectangle" && paints()) || (kind == "QQuickItem" && !face->childItems().isEmpty()));
            if (draws && (face->height() + 0.5 < item->height() || face->width() + 0.5 < item->width()))
                out << (item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName());
        }
        for (QObject *child : object->children())
            walk(child);
        if (item) {
            for (QQuickItem *child : item->childItems())
                walk(child);
        }
    };
    walk(root);
    return out;
}
