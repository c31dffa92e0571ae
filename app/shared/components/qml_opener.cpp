#include "shared/components/qml_opener.h"

#include "core/logging/log.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

std::pair<QQuickItem *, QQmlEngine *> qmlSheetHost(const QVariantMap &context)
{
    QObject *controller = context.value(QStringLiteral("controller")).value<QObject *>();
    if (controller) {
        // A controller made in C++ has no engine of its own: the item that holds it does, or, when that item is
        // made in C++ too (a reader's surface), the nearest item above it that QML made; else the window.
        for (QObject *o = controller; o; o = o->parent()) {
            auto *item = qobject_cast<QQuickItem *>(o);
            if (!item)
                continue;
            for (QQuickItem *at = item; at; at = at->parentItem())
                if (QQmlEngine *engine = qmlEngine(controller) ? qmlEngine(controller) : qmlEngine(at))
                    return {at, engine};
            break;
        }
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

bool callQmlOpener(const QVariantMap &context, const char *openerKey, const QByteArray &source, const char *function,
                   const QString &tag)
{
    auto [host, engine] = qmlSheetHost(context);
    if (!host || !engine)
        return false;
    QObject *opener = host->property(openerKey).value<QObject *>();
    if (!opener) {
        QQmlComponent component(engine);
        component.setData(source, QUrl(QStringLiteral("qrc:/velmora/openers/") + QString::fromLatin1(openerKey)
                                       + QStringLiteral(".qml")));
        opener = component.create(engine->rootContext());
        if (!opener) {
            logLine(tag, QStringLiteral("opener: ") + component.errorString());
            return false;
        }
        opener->setParent(host);
        host->setProperty(openerKey, QVariant::fromValue(opener));
    }
    QMetaObject::invokeMethod(opener, function, Q_ARG(QVariant, QVariant::fromValue<QObject *>(host)),
                              Q_ARG(QVariant, context));
    return true;
}
