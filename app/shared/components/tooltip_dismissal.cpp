#include "shared/components/tooltip_dismissal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
// The one tooltip that every item's attached ToolTip shows, which the controls keep on the engine.
QObject *sharedToolTip(QQmlEngine *engine)
{
    return engine ? engine->property("_q_QQuickToolTip").value<QObject *>() : nullptr;
}

// Sets an object-pointer property (a popup's transition) to none.
void clearPointer(QObject *object, const char *name)
{
    const QMetaObject *meta = object->metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return;
    const QMetaProperty property = meta->property(index);
    void *none = nullptr;
    property.write(object, QVariant(property.metaType(), &none));
}

bool contains(const QQuickItem *item, const QPointF &scenePoint)
{
    return item && item->isVisible() && item->contains(item->mapFromScene(scenePoint));
}
} // namespace

TooltipDismissal::TooltipDismissal(QQmlEngine *engine) : QObject(engine), m_engine(engine) {}

void TooltipDismissal::install(QQmlEngine *engine)
{
    if (!engine || !QCoreApplication::instance() || engine->findChild<TooltipDismissal *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::instance()->installEventFilter(new TooltipDismissal(engine));
}

void TooltipDismissal::dismiss(const QPointF *scenePoint)
{
    QObject *tip = sharedToolTip(m_engine);
    if (!tip)
        return;
    if (tip != m_tip) {
        m_tip = tip;
        connect(tip, SIGNAL(aboutToShow()), this, SLOT(tipAboutToShow()));
    }
    // The item the tooltip belongs to (set as soon as it is asked for, before its delay has run out).
    auto *owner = tip->property("parent").value<QQuickItem *>();
    if (owner && (scenePoint ? contains(owner, *scenePoint) : tip->property("visible").toBool()))
        m_dismissedOn = owner;
    if (tip->property("visible").toBool())
        QMetaObject::invokeMethod(tip, "close");
}

void TooltipDismissal::tipAboutToShow()
{
    if (!m_tip || !m_dismissedOn || m_tip->property("parent").value<QQuickItem *>() != m_dismissedOn)
        return;
    // Put away unseen: no fade in or out, nothing drawn until it has closed (a popup cannot refuse to open
    // from here), then its own transitions back for the next tooltip.
    QObject *tip = m_tip;
    const QVariant enter = tip->property("enter");
    const QVariant exit = tip->property("exit");
    clearPointer(tip, "enter");
    clearPointer(tip, "exit");
    tip->setProperty("opacity", 0.0);
    if (!m_restore) {
        m_restore = std::make_pair(enter, exit);
        connect(tip, SIGNAL(closed()), this, SLOT(tipClosed()));
    }
    QMetaObject::invokeMethod(tip, "close", Qt::QueuedConnection);
}

void TooltipDismissal::tipClosed()
{
    if (!m_tip)
        return;
    disconnect(m_tip, SIGNAL(closed()), this, SLOT(tipClosed()));
    if (m_restore) {
        m_tip->setProperty("enter", m_restore->first);
        m_tip->setProperty("exit", m_restore->second);
        m_restore.reset();
    }
    m_tip->setProperty("opacity", 1.0);
}

bool TooltipDismissal::eventFilter(QObject *watched, QEvent *event)
{
    // Seen first by the window, then by each item it goes to: the window's copy is enough.
    if (!qobject_cast<QQuickWindow *>(watched))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const QPointF at = static_cast<QMouseEvent *>(event)->scenePosition();
        dismiss(&at);
        break;
    }
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        dismiss(nullptr);
        break;
    case QEvent::MouseMove:
        if (m_dismissedOn && !contains(m_dismissedOn, static_cast<QMouseEvent *>(event)->scenePosition()))
            m_dismissedOn = nullptr;
        break;
    case QEvent::Leave:
        m_dismissedOn = nullptr;
        break;
    default:
        break;
    }
    return false;
}
