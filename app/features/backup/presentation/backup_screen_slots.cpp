#include "features/backup/presentation/backup_screen_slots.h"

#include <QQmlEngine>

BackupScreenSlots &BackupScreenSlots::instance()
{
    // Process-wide like the module registrations that fill it; never owned by QML.
    static BackupScreenSlots shared;
    return shared;
}

BackupScreenSlots *BackupScreenSlots::create(QQmlEngine *, QJSEngine *)
{
    BackupScreenSlots *shared = &instance();
    QQmlEngine::setObjectOwnership(shared, QQmlEngine::CppOwnership);
    return shared;
}

void BackupScreenSlots::setCloudSection(const QUrl &view)
{
    if (m_cloudSection == view)
        return;
    m_cloudSection = view;
    emit changed();
}
