#include "shared/components/scope_markers.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace {
template <class T>
T *findAbove(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (auto *found = qobject_cast<T *>(p))
            return found;
    }
    return nullptr;
}
} // namespace

bool AdaptiveSheetScope::isDialog(QQuickItem *item)
{
    return findAbove<AdaptiveSheetScope>(item) != nullptr;
}

void AdaptiveSheetScope::setHearsPressesBeside(bool hears)
{
    if (hears == m_hears)
        return;
    m_hears = hears;
    watchWindow();
    emit hearsPressesBesideChanged();
}

void AdaptiveSheetScope::watchWindow()
{
    QQuickWindow *wanted = m_hears ? window() : nullptr;
    if (wanted == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = wanted;
    if (m_watched)
        m_watched->installEventFilter(this);
}

void AdaptiveSheetScope::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange)
        watchWindow();
}

bool AdaptiveSheetScope::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::MouseButtonPress && isVisible()) {
        const QPointF at = static_cast<QMouseEvent *>(event)->scenePosition();
        if (!mapRectToScene(QRectF(0, 0, width(), height())).contains(at))
            emit pressedBeside();
    }
    return false;
}

bool StripPanelScope::inStripPanel(QQuickItem *item)
{
    return findAbove<StripPanelScope>(item) != nullptr;
}

StripPanelScope *StripPanelScope::of(QQuickItem *item)
{
    return findAbove<StripPanelScope>(item);
}

SideStripScope *SideStripScope::maybeOf(QQuickItem *item)
{
    return findAbove<SideStripScope>(item);
}
