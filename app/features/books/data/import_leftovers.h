#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

class AppDatabase;

struct ImportLeftovers
{
    int tempFiles = 0;    // ".tmp-import-" files removed
    int directories = 0;  // "local-" book directories without a user_books row removed
    int stagingDirs = 0;  // staging folders of audiobook downloads no task of this run owns
};

// What a killed import leaves behind: its temporary file and a book directory whose rows were never
// committed. Only entries from before `cutoff` are touched (an import of this run is never disturbed), only
// directories named exactly "local-" + 32 hex digits, and nothing when the rows cannot be read. The staging
// folders of audiobook downloads (".local-<hex>", "-stream" after it for parts fetched behind playback) from
// before the cut-off are abandoned too: no task of this run owns them. Logs one line "[LocalBookImporter] import
// leftovers removed: N temporary files, M book directories, K staging folders" when it removed any.
QCoro::Task<ImportLeftovers> sweepImportLeftovers(AppDatabase &db, QString booksRoot, QDateTime cutoff);
// The same over BookStorage's root with this process's start as the cut-off.
QCoro::Task<ImportLeftovers> sweepImportLeftovers(AppDatabase &db);
// When this process started (the default cut-off).
QDateTime importLeftoversCutoff();
