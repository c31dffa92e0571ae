#include "shared/components/sheet_host.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

std::pair<QQuickItem *, QQmlEngine *> sheetHostFor(const QVariantMap &context)
{
    QObject *controller = context.value(QStringLiteral("controller")).value<QObject *>();
    if (controller) {
        QQmlEngine *engine = qmlEngine(controller);
        for (QObject *o = controller; o; o = o->parent())
            if (auto *item = qobject_cast<QQuickItem *>(o))
                return {item, engine};
    }
    // The application's window is made in C++: its engine is the one of the view loaded into it.
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        auto *quick = qobject_cast<QQuickWindow *>(w);
        if (!quick || !quick->isVisible())
            continue;
        if (QQmlEngine *engine = qmlEngine(quick))
            return {quick->contentItem(), engine};
        for (QQuickItem *child : quick->contentItem()->childItems())
            if (QQmlEngine *engine = qmlEngine(child))
                return {child, engine};
    }
    return {nullptr, nullptr};
}
