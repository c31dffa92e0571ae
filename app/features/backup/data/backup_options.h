#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;

// A novel as the selection sheet offers it: its downloaded chapter files and what they take on disk.
struct BackupNovelOption
{
    QString novelKey;
    QString title;
    qint64 chapterFiles = 0;
    qint64 bytes = 0;
};

// An imported book as the selection sheet offers it: its section files and the size of all its stored files.
struct BackupBookOption
{
    QString bookKey;
    QString title;
    qint64 sectionFiles = 0;
    qint64 bytes = 0;
};

// Measured afresh on every call, largest first, equal sizes by title without regard to case. Novels made on
// this device ("local:") are not offered. A failing read fails the call; a file that cannot be sized is left
// out of the figures.
namespace BackupOptions {
QCoro::Task<QList<BackupNovelOption>> novels(AppDatabase &db);
QCoro::Task<QList<BackupBookOption>> books(AppDatabase &db);
} // namespace BackupOptions
