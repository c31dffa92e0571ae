#pragma once

#include "core/database/tables/generated/library_categories_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <memory>

class AppDatabase;
class CategoryService;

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
// and reorder. A failed write reports `failed`.
class CategoryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit CategoryManager(AppDatabase &db, QObject *parent = nullptr);
    ~CategoryManager() override;

    // The eight colours offered for a category.
    Q_INVOKABLE static QStringList palette();
    QVariantList rows() const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void create(const QString &name, const QString &color);
    Q_INVOKABLE void rename(const QString &uuid, const QString &name);
    Q_INVOKABLE void recolour(const QString &uuid, const QString &color);
    Q_INVOKABLE void setHidden(const QString &uuid, bool hidden);
    Q_INVOKABLE void remove(const QString &uuid);
    Q_INVOKABLE void move(int from, int to);

signals:
    void changed();
    void failed(const QString &message);

private:
    QCoro::Task<> run(QCoro::Task<> write);

    std::unique_ptr<CategoryService> m_service;
    QList<LibraryCategoryLocal> m_categories;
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
