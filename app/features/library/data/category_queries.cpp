#include "features/library/data/category_queries.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"

namespace {

QSet<QString> textSet(SqlConnection &conn, const QString &sql, const QList<SqlValue> &params = {})
{
    QSet<QString> out;
    SqlConnection::StatementUse statementUse = conn.prepare(sql);
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll(params);
    while (statement.step()) {
        const SqlValue value = statement.column(0);
        if (const auto *text = std::get_if<QString>(&value))
            out.insert(*text);
    }
    return out;
}

const QString kLiveCategory = QStringLiteral(
    "SELECT uuid FROM library_categories WHERE deleted_at IS NULL");

} // namespace

QList<LibraryCategoryLocal> CategoryService::sqlCategories(SqlConnection &conn)
{
    return conn.selectRows(LibraryCategoriesTable(),
                           QStringLiteral("SELECT * FROM library_categories WHERE deleted_at IS NULL ORDER BY position ASC"));
}

QSet<QString> CategoryService::sqlCategorizedNovelKeys(SqlConnection &conn)
{
    return textSet(conn, QStringLiteral("SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL "
                                        "AND category_uuid IN (") + kLiveCategory + u')');
}

QSet<QString> CategoryService::sqlHiddenCategoryUuids(SqlConnection &conn)
{
    return textSet(conn, kLiveCategory + QStringLiteral(" AND is_hidden = 1"));
}

QSet<QString> CategoryService::sqlHiddenNovelKeys(SqlConnection &conn)
{
    return textSet(conn, QStringLiteral("SELECT DISTINCT novel_key FROM novel_categories WHERE deleted_at IS NULL "
                                        "AND category_uuid IN (") + kLiveCategory + QStringLiteral(" AND is_hidden = 1)"));
}

QSet<QString> CategoryService::sqlHiddenBookKeys(SqlConnection &conn)
{
    return textSet(conn, QStringLiteral("SELECT DISTINCT book_key FROM book_categories WHERE deleted_at IS NULL "
                                        "AND category_uuid IN (") + kLiveCategory + QStringLiteral(" AND is_hidden = 1)"));
}

QSet<QString> CategoryService::sqlMembersOf(SqlConnection &conn, const QString &categoryUuid)
{
    return textSet(conn,
                   QStringLiteral("SELECT novel_key FROM novel_categories WHERE category_uuid = ? AND deleted_at IS NULL"),
                   {sqlText(categoryUuid)});
}

int CategoryService::sqlUncategorizedNovelCount(SqlConnection &conn)
{
    const SqlValue value = conn.selectValue(
        QStringLiteral("SELECT COUNT(*) FROM novels WHERE novel_key NOT IN (SELECT novel_key FROM novel_categories "
                       "WHERE deleted_at IS NULL AND category_uuid IN (") + kLiveCategory + QStringLiteral("))"));
    return int(std::get<qint64>(value));
}

QHash<QString, int> CategoryService::sqlCategoryCounts(SqlConnection &conn)
{
    const QSet<QString> hidden = sqlHiddenCategoryUuids(conn);
    const QSet<QString> hiddenNovels = sqlHiddenNovelKeys(conn);
    QHash<QString, int> counts;
    SqlConnection::StatementUse statementUse = conn.prepare(QStringLiteral(
        "SELECT DISTINCT m.category_uuid, m.novel_key FROM novel_categories m JOIN novels n ON n.novel_key = m.novel_key "
        "WHERE m.deleted_at IS NULL AND m.category_uuid IN (") + kLiveCategory + u')');
    SqlConnection::Statement &statement = *statementUse;
    statement.bindAll({});
    while (statement.step()) {
        const QString uuid = std::get<QString>(statement.column(0));
        const QString key = std::get<QString>(statement.column(1));
        if (!hidden.contains(uuid) && hiddenNovels.contains(key))
            continue;
        ++counts[uuid];
    }
    return counts;
}

QCoro::Task<QList<LibraryCategoryLocal>> CategoryService::getCategories()
{
    auto task = m_db.run(&CategoryService::sqlCategories);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::categorizedNovelKeys()
{
    auto task = m_db.run(&CategoryService::sqlCategorizedNovelKeys);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenCategoryUuids()
{
    auto task = m_db.run(&CategoryService::sqlHiddenCategoryUuids);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenNovelKeys()
{
    auto task = m_db.run(&CategoryService::sqlHiddenNovelKeys);
    co_return co_await task;
}

QCoro::Task<QSet<QString>> CategoryService::hiddenBookKeys()
{
    auto task = m_db.run(&CategoryService::sqlHiddenBookKeys);
    co_return co_await task;
}

QCoro::Task<int> CategoryService::uncategorizedNovelCount()
{
    auto task = m_db.run(&CategoryService::sqlUncategorizedNovelCount);
    co_return co_await task;
}

QCoro::Task<QHash<QString, int>> CategoryService::categoryCounts()
{
    auto task = m_db.run(&CategoryService::sqlCategoryCounts);
    co_return co_await task;
}
