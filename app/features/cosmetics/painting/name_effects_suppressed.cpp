/*
 * Walks from the item itself up its parentItem chain; a null item answers false.
 */
#include "features/cosmetics/painting/name_effects_suppressed.h"

bool NameEffectsSuppressed::of(const QQuickItem *item)
{
    for (const QQuickItem *at = item; at; at = at->parentItem()) {
        if (qobject_cast<const NameEffectsSuppressed *>(at))
            return true;
    }
    return false;
}
