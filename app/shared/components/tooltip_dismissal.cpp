#include "shared/components/tooltip_dismissal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
// The one tooltip that every item's attached ToolTip shows, which the controls keep on the engine.
QObject *sharedToolTip(QQmlEngine *engine)
{
    return engine ? engine->property("_q_QQuickToolTip").value<QObject *>() : nullptr;
}
} // namespace

TooltipDismissal::TooltipDismissal(QQmlEngine *engine) : QObject(engine), m_engine(engine) {}

void TooltipDismissal::install(QQmlEngine *engine)
{
    if (!engine || !QCoreApplication::instance() || engine->findChild<TooltipDismissal *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    QCoreApplication::instance()->installEventFilter(new TooltipDismissal(engine));
}

void TooltipDismissal::closeShown(QQmlEngine *engine)
{
    QObject *tip = sharedToolTip(engine);
    if (tip && tip->property("visible").toBool())
        QMetaObject::invokeMethod(tip, "close");
}

bool TooltipDismissal::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        // Seen first by the window, then by each item it goes to: once is enough.
        if (qobject_cast<QQuickWindow *>(watched))
            closeShown(m_engine);
        break;
    default:
        break;
    }
    return false;
}
