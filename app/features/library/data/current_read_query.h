#pragma once

#include "features/library/domain/current_read.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <optional>

class AppDatabase;
class SqlConnection;

struct HiddenKeys
{
    QSet<QString> books;
    QSet<QString> novels;
};

// Keys of novels and books with a live membership in a live hidden category.
HiddenKeys sqlHiddenKeys(SqlConnection &conn);
// The item read most recently: the first of the 12 most recently read novels whose reading has started
// (past chapter 0, or scrolled in it), not hidden and not pending removal; or the first of the 12 most
// recently read books that is not hidden; the book only when it was read strictly later.
QCoro::Task<std::optional<CurrentRead>> loadCurrentRead(AppDatabase &db, QSet<QString> pendingRemovals);
std::optional<CurrentRead> sqlLoadCurrentRead(SqlConnection &conn, const QSet<QString> &pendingRemovals);
// The tables whose changes make the answer stale.
QStringList currentReadTables();
