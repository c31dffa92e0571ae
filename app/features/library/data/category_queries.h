#pragma once

#include "core/database/tables/generated/library_categories_table.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class AppDatabase;
class SqlConnection;

// What the library reads of the user's categories. The statements run on the database worker; the Sql*
// forms are for jobs that already run there (so one listing is one job).
class CategoryService
{
public:
    explicit CategoryService(AppDatabase &db) : m_db(db) {}

    // Live categories by position, hidden ones included.
    QCoro::Task<QList<LibraryCategoryLocal>> getCategories();
    // Keys of novels with a live membership in a live category.
    QCoro::Task<QSet<QString>> categorizedNovelKeys();
    QCoro::Task<QSet<QString>> hiddenCategoryUuids();
    // Keys of novels (books) with a live membership in a live hidden category.
    QCoro::Task<QSet<QString>> hiddenNovelKeys();
    QCoro::Task<QSet<QString>> hiddenBookKeys();
    // Novels of the table without a live membership in a live category.
    QCoro::Task<int> uncategorizedNovelCount();
    // Per live category, its existing novels with a live membership; a novel that is also in a hidden category
    // counts only under hidden categories.
    QCoro::Task<QHash<QString, int>> categoryCounts();

    static QList<LibraryCategoryLocal> sqlCategories(SqlConnection &conn);
    static QSet<QString> sqlCategorizedNovelKeys(SqlConnection &conn);
    static QSet<QString> sqlHiddenCategoryUuids(SqlConnection &conn);
    static QSet<QString> sqlHiddenNovelKeys(SqlConnection &conn);
    static QSet<QString> sqlHiddenBookKeys(SqlConnection &conn);
    // Novel keys of the live memberships of one category (the category itself need not be live).
    static QSet<QString> sqlMembersOf(SqlConnection &conn, const QString &categoryUuid);
    static int sqlUncategorizedNovelCount(SqlConnection &conn);
    static QHash<QString, int> sqlCategoryCounts(SqlConnection &conn);

private:
    AppDatabase &m_db;
};
