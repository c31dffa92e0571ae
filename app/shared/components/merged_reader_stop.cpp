#include "shared/components/merged_reader_stop.h"

#include <QTimer>
#include <utility>
#include <QtQml/qqml.h>

namespace {

// The attaching function of the "Accessible" attached type, taken from an item that carries it already (the
// stop's own holder), so that nothing of the toolkit's private side is needed.
QQmlAttachedPropertiesFunc accessibleAttacher(QQuickItem *carrier)
{
    static QQmlAttachedPropertiesFunc attach = nullptr;
    if (attach || !carrier)
        return attach;
    for (QObject *child : carrier->children())
        if (QLatin1String(child->metaObject()->className()) == QLatin1String("QQuickAccessibleAttached"))
            attach = qmlAttachedPropertiesFunction(carrier, child->metaObject());
    return attach;
}

} // namespace

void MergedReaderStop::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    if (m_target && m_attach)
        visit(m_target, false);
    m_target = target;
    scheduleApply();
    emit changed();
}

void MergedReaderStop::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    scheduleApply();
    emit changed();
}

void MergedReaderStop::scheduleApply()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        apply();
    });
}

void MergedReaderStop::apply()
{
    m_attach = accessibleAttacher(m_target);
    if (m_target && m_attach)
        visit(m_target, m_active);
}

void MergedReaderStop::visit(QQuickItem *item, bool hidden)
{
    if (!hidden) {
        for (const QPointer<QObject> &accessible : std::exchange(m_hidden, {}))
            if (accessible)
                accessible->setProperty("ignored", false);
        return;
    }
    for (QQuickItem *child : item->childItems()) {
        connect(child, &QQuickItem::childrenChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
        QObject *accessible = qmlAttachedPropertiesObject(child, m_attach, true);
        if (accessible && !accessible->property("ignored").toBool()) {
            accessible->setProperty("ignored", true);
            m_hidden.append(accessible);
        }
        visit(child, hidden);
    }
    connect(item, &QQuickItem::childrenChanged, this, &MergedReaderStop::scheduleApply, Qt::UniqueConnection);
}
