/*
 * Stores the mode that the view rules give before notifying, so listeners already read the new
 * one.
 */
#include "features/library/presentation/providers/library_view_mode.h"

#include "features/library/domain/view_options.h"

void LibraryViewMode::follow(const QString &savedLibraryView)
{
    const QString mode = LibraryViewRules::viewMode(savedLibraryView);
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit viewModeChanged();
}
