#pragma once

#include "core/database/tables/generated/library_categories_table.h"
#include "core/database/tables/sql_value.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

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
    QCoro::Task<QSet<QString>> categorizedBookKeys();
    QCoro::Task<int> uncategorizedBookCount();
    QCoro::Task<QHash<QString, int>> bookCategoryCounts();
    // The live memberships of one item, whatever state their categories are in.
    QCoro::Task<QSet<QString>> categoriesForNovel(QString novelKey);
    QCoro::Task<QSet<QString>> categoriesForBook(QString bookKey);
    // The category the library opens on: the saved default while it names a live, visible category, else
    // nothing (All).
    QCoro::Task<std::optional<QString>> resolveDefaultCategory();

    // Writes. Each is one transaction; every row written gets a sync stamp, and nothing is ever deleted: a
    // deleted category and a removed membership become tombstones (`deleted_at`) for the account sync.
    // Names are stored trimmed.
    QCoro::Task<QString> createCategory(QString name, QString color);
    QCoro::Task<> renameCategory(QString uuid, QString name);
    QCoro::Task<> setColor(QString uuid, QString color);
    QCoro::Task<> setHidden(QString uuid, bool hidden);
    QCoro::Task<> deleteCategory(QString uuid);
    QCoro::Task<> reorderCategories(QStringList uuids);
    // Replaces the item's live memberships with the set (an empty set removes them all).
    QCoro::Task<> setNovelCategories(QString novelKey, QSet<QString> uuids);
    QCoro::Task<> setBookCategories(QString bookKey, QSet<QString> uuids);
    QCoro::Task<> setNovelsCategories(QStringList novelKeys, QSet<QString> uuids);
    QCoro::Task<> setBooksCategories(QStringList bookKeys, QSet<QString> uuids);
    // Adds the set to each item's memberships, keeping the others.
    QCoro::Task<> addNovelsToCategories(QStringList novelKeys, QSet<QString> uuids);
    QCoro::Task<> addBooksToCategories(QStringList bookKeys, QSet<QString> uuids);

    static QList<LibraryCategoryLocal> sqlCategories(SqlConnection &conn);
    // The saved default category ("" for none) and whether it still names a live, visible category.
    static std::pair<QString, bool> sqlSavedDefault(SqlConnection &conn);
    static QSet<QString> sqlCategorizedNovelKeys(SqlConnection &conn);
    static QSet<QString> sqlHiddenCategoryUuids(SqlConnection &conn);
    static QSet<QString> sqlHiddenNovelKeys(SqlConnection &conn);
    static QSet<QString> sqlHiddenBookKeys(SqlConnection &conn);
    // Novel keys of the live memberships of one category (the category itself need not be live).
    static QSet<QString> sqlMembersOf(SqlConnection &conn, const QString &categoryUuid);
    static int sqlUncategorizedNovelCount(SqlConnection &conn);
    static QHash<QString, int> sqlCategoryCounts(SqlConnection &conn);
    static QSet<QString> sqlCategorizedBookKeys(SqlConnection &conn);
    static int sqlUncategorizedBookCount(SqlConnection &conn);
    static QHash<QString, int> sqlBookCategoryCounts(SqlConnection &conn);

    enum class Members { Novels, Books };
    // One item's memberships brought to the set inside the caller's transaction: missing ones inserted,
    // tombstoned ones revived (same row), and with `replace` the live ones outside the set tombstoned.
    static void sqlApplyMembership(SqlConnection &conn, Members members, const QString &key,
                                   const QSet<QString> &uuids, const QDateTime &operationTime, bool replace);

private:
    QCoro::Task<> patch(QString uuid, QString column, SqlValue value);
    QCoro::Task<> applyMany(Members members, QStringList keys, QSet<QString> uuids, bool replace);

    AppDatabase &m_db;
};
