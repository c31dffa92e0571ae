/*
 * Reads one flag from the reader_prefs row with id 1; the answer stays true when there is no such
 * row, when the value does not hold an integer, or when the query throws.
 */
#include "features/books/data/open_after_import.h"

#include "core/database/app_database.h"
#include "core/database/database_service.h"

QCoro::Task<bool> readOpenBookAfterImport()
{
    bool openAfter = true;
    try {
        auto reading = DatabaseService::instance().db().select(
            QStringLiteral("SELECT open_book_after_import FROM reader_prefs WHERE id = 1"));
        const QList<SqlRow> rows = co_await reading;
        if (!rows.isEmpty()) {
            const SqlValue value = rows.first().value(QStringLiteral("open_book_after_import"));
            if (std::holds_alternative<qint64>(value))
                openAfter = std::get<qint64>(value) != 0;
        }
    } catch (const std::exception &) {
    }
    co_return openAfter;
}
