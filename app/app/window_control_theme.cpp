#include "app/window_control_theme.h"

#include "core/logging/log.h"

#include <QMetaProperty>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace {

// The style's attached object among `object`'s children (attached objects are children of what they attach
// to), found by the style's class.
QObject *styleObjectOf(const QObject &object, const QMetaObject *style)
{
    for (QObject *child : object.children()) {
        if (child->metaObject() == style)
            return child;
    }
    return nullptr;
}

constexpr const char *kThemeProperties[] = {"theme", "accent", "primary", "foreground", "background"};

class ControlThemeFollower : public QObject
{
    Q_OBJECT
public:
    ControlThemeFollower(QObject *source, QObject *target) : QObject(target), m_source(source), m_target(target) {}

public slots:
    void sync()
    {
        if (!m_source)
            return;
        for (const char *name : kThemeProperties)
            m_target->setProperty(name, m_source->property(name));
    }

private:
    QPointer<QObject> m_source;
    QObject *m_target;
};

} // namespace

QObject *windowControlTheme(QQmlEngine &engine, QQuickWindow &window)
{
    // The style's attached type is reached through a probe that sets one of its values: the style is a plugin
    // type with no public class to name here.
    QQmlComponent probeComponent(&engine);
    probeComponent.setData("import QtQml\nimport QtQuick.Controls.Material\nQtObject { Material.elevation: 0 }",
                           QUrl(QStringLiteral("qrc:/velmora/window_theme_probe.qml")));
    std::unique_ptr<QObject> probe(probeComponent.create());
    if (!probe) {
        logLine(QStringLiteral("RootView"), QStringLiteral("control theme probe failed: ") + probeComponent.errorString());
        return nullptr;
    }
    QObject *probeStyle = nullptr;
    for (QObject *child : probe->children()) {
        if (child->metaObject()->indexOfProperty("theme") >= 0 && child->metaObject()->indexOfProperty("accent") >= 0)
            probeStyle = child;
    }
    if (!probeStyle)
        return nullptr;
    const QQmlAttachedPropertiesFunc attach = qmlAttachedPropertiesFunction(&window, probeStyle->metaObject());
    return attach ? qmlAttachedPropertiesObject(&window, attach, true) : nullptr;
}

void followControlTheme(QObject *windowTheme, QQuickItem &themed)
{
    if (!windowTheme)
        return;
    QObject *source = styleObjectOf(themed, windowTheme->metaObject());
    if (!source)
        return;
    // Lives as long as the window's theme object; copies every value again when any of them changes (the values
    // follow the root's bindings: the light/dark switch, accent colours).
    auto *follower = new ControlThemeFollower(source, windowTheme);
    follower->sync();
    const QMetaObject *meta = source->metaObject();
    const QMetaMethod sync = follower->metaObject()->method(follower->metaObject()->indexOfSlot("sync()"));
    for (const char *name : kThemeProperties) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        if (property.isValid() && property.hasNotifySignal())
            QObject::connect(source, property.notifySignal(), follower, sync);
    }
}

#include "window_control_theme.moc"
