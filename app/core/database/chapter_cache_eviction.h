#pragma once

#include <QCoro/QCoroTask>

class AppDatabase;

// The once-per-launch trim of the chapter cache (after the first frame). Before a novel directory is deleted,
// the chapters rows whose body lay in it are told so (content_path emptied, is_downloaded cleared), so no row
// claims a body that is gone. Skipped while the database is not open (rows could not be kept true) or the
// chapter root is unset.
QCoro::Task<> evictChapterCache();
// The same against a given database (tests).
QCoro::Task<> evictChapterCache(AppDatabase &db);
