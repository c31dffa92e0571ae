#pragma once

#include "core/database/tables/generated/library_categories_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <memory>

class AppDatabase;
class CategoryService;
class LibraryViewOptions;
class QueryWatcherBase;

// The assign sheet (one novel's or book's categories) and the bulk sheet (several novels or books, added to or
// moved into the ticked categories). Ticks are private until Done; Done saves once (a second press while saving does nothing)
// and closes with `saved`. A failed load offers a retry instead of spinning on; a failed save reports
// `failed` with its message and enables Done again.
class CategorySheet : public QObject
{
    Q_OBJECT
    // "assign", "add" or "move".
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(int itemCount READ itemCount CONSTANT)
    // { uuid, name, color, hidden, ticked } per live category in position order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    // One novel: its live memberships start ticked.
    static CategorySheet *forNovel(AppDatabase &db, const QString &novelKey, QObject *parent = nullptr);
    // Several novels: nothing ticked, mode "add".
    static CategorySheet *forNovels(AppDatabase &db, const QStringList &novelKeys, QObject *parent = nullptr);
    // The same for books (their memberships live in book_categories).
    static CategorySheet *forBook(AppDatabase &db, const QString &bookKey, QObject *parent = nullptr);
    static CategorySheet *forBooks(AppDatabase &db, const QStringList &bookKeys, QObject *parent = nullptr);
    ~CategorySheet() override;

    QString mode() const { return m_mode; }
    bool loaded() const { return m_loaded; }
    QString loadError() const { return m_loadError; }
    bool saving() const { return m_saving; }
    bool canSave() const;
    int itemCount() const { return int(m_keys.size()); }
    QVariantList rows() const;
    QSet<QString> ticked() const { return m_ticked; }

    Q_INVOKABLE void toggle(const QString &uuid);
    Q_INVOKABLE void setMode(const QString &mode);
    Q_INVOKABLE void retryLoad();
    Q_INVOKABLE void save();

signals:
    void changed();
    void saved();
    void failed(const QString &message);

private:
    CategorySheet(AppDatabase &db, QStringList keys, QString mode, bool books, QObject *parent);
    QCoro::Task<> load();
    QCoro::Task<> write();

    std::unique_ptr<CategoryService> m_service;
    // The live categories while the sheet is open, so one made, renamed or hidden meanwhile (by sync) shows.
    std::unique_ptr<QueryWatcherBase> m_categoryWatch;
    QStringList m_keys;
    QString m_mode;
    bool m_books = false;
    QList<LibraryCategoryLocal> m_categories;
    QSet<QString> m_ticked;
    bool m_loaded = false;
    QString m_loadError;
    bool m_saving = false;
    bool m_done = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The manage sheet's actions over the categories, each written at once: create, rename, recolour, hide, delete
// and reorder, the category the library opens on, and whether hidden categories show. The rows hold every
// category (hidden ones too) with its count, and the Uncategorized row at its anchored place. The counts are
// those of the shelf that opened the sheet (novels, books, or both on the mixed shelf), so they match its rail. Hiding or
// deleting the category the library opens on clears that default, and the shelf leaves a category that is
// deleted or goes out of sight for All. A failed write reports `failed` and the steps after it do not run.
class CategoryManager : public QObject
{
    Q_OBJECT
    // { uuid, name, color, colorText, hidden, count, isDefault } per category; { uuid: "__uncategorized__",
    // uncategorized: true, count } for the items in no category, present while any category exists.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool anyHidden READ anyHidden NOTIFY changed)
    Q_PROPERTY(bool hiddenRevealed READ hiddenRevealed NOTIFY changed)
public:
    // What the counts count: the items of the shelf the sheet was opened from.
    enum class Counted { novels, books, both };
    explicit CategoryManager(AppDatabase &db, QObject *parent = nullptr) : CategoryManager(db, Counted::novels, parent) {}
    CategoryManager(AppDatabase &db, Counted counted, QObject *parent = nullptr);
    ~CategoryManager() override;

    // The eight colours offered for a category.
    Q_INVOKABLE static QStringList palette();
    QVariantList rows() const;
    bool anyHidden() const;
    bool hiddenRevealed() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void create(const QString &name, const QString &color);
    Q_INVOKABLE void rename(const QString &uuid, const QString &name);
    Q_INVOKABLE void recolour(const QString &uuid, const QString &color);
    Q_INVOKABLE void setHidden(const QString &uuid, bool hidden);
    Q_INVOKABLE void remove(const QString &uuid);
    // Makes the category the one the library opens on, or clears that when it already is.
    Q_INVOKABLE void toggleDefault(const QString &uuid);
    // Shows or conceals hidden categories for the rest of the run.
    Q_INVOKABLE void toggleReveal();
    // Moves the row at `from` to `to` (indexes of `rows`, the Uncategorized row included). Moving the
    // Uncategorized row stores only its place; moving a category also stores the new category order.
    Q_INVOKABLE void move(int from, int to);

signals:
    void changed();
    void failed(const QString &message);

private:
    QCoro::Task<> run(QCoro::Task<> write);
    QStringList rowIds() const;

    AppDatabase &m_db;
    std::unique_ptr<CategoryService> m_service;
    // The categories, memberships and shelves the rows and counts come from: a change made elsewhere (by
    // sync, or on another screen) shows while the sheet is open.
    std::unique_ptr<QueryWatcherBase> m_tablesWatch;
    LibraryViewOptions &m_options;
    Counted m_counted = Counted::novels;
    QList<LibraryCategoryLocal> m_categories;
    QHash<QString, int> m_counts;
    int m_uncategorized = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheets for QML pages that have no shelf controller (the novel page's category door), over the
// application's database.
class CategorySheets : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE static CategorySheet *forNovel(const QString &novelKey, QObject *owner);
    Q_INVOKABLE static CategoryManager *manager(QObject *owner);
};
