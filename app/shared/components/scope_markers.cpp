#include "shared/components/scope_markers.h"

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
