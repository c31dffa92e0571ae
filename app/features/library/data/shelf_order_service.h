#pragma once

#include "features/library/domain/reading_status.h"
#include "features/library/domain/shelf_order.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <memory>

class AppDatabase;
template <class T>
class QueryWatcher;

// Writes hand-arranged positions of the novels or books shelf and watches every row's place on it.
class ShelfOrderService
{
public:
    explicit ShelfOrderService(AppDatabase &db) : m_db(db) {}

    // One transaction; only rows whose stored position differs from the plan are written (with a new
    // `shelf_position_at` stamp); keys without a row are ignored. Failures reach the caller.
    QCoro::Task<> write(ReadingStatusShelf shelf, ShelfOrderPlan plan);
    // Every row's place, re-read after each change of the shelf's table.
    std::unique_ptr<QueryWatcher<QHash<QString, ShelfPlace>>> watchPlaces(ReadingStatusShelf shelf);

private:
    AppDatabase &m_db;
};
