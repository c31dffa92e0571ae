#pragma once

#include "features/library/domain/shelf_settings.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class PreferenceStore;
class QQmlEngine;
class QJSEngine;

// The selected shelf items (novel keys, or book keys): an insertion-ordered set, replaced as a whole on every
// change so listeners always see one.
class LibrarySelection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList keys READ keys NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    explicit LibrarySelection(QString logTag = QStringLiteral("LibrarySelection"), QObject *parent = nullptr)
        : QObject(parent), m_tag(std::move(logTag))
    {
    }

    const QStringList &keys() const { return m_keys; }
    int count() const { return int(m_keys.size()); }
    Q_INVOKABLE bool contains(const QString &key) const { return m_keys.contains(key); }
    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void selectAll(const QStringList &keys);
    // Drops the keys that are no longer shown; nothing happens when nothing is dropped.
    Q_INVOKABLE void retainOnly(const QStringList &keys);

signals:
    void changed();

private:
    void assign(QStringList keys);

    QString m_tag;
    QStringList m_keys;
};

// The two selections of the library tab, one per shelf; they live for the whole run.
class LibrarySelections : public QObject
{
    Q_OBJECT
    Q_PROPERTY(LibrarySelection *novels READ novels CONSTANT)
    Q_PROPERTY(LibrarySelection *books READ books CONSTANT)
public:
    LibrarySelections() : m_novels(QStringLiteral("LibrarySelection"), this), m_books(QStringLiteral("LibrarySelection"), this) {}
    static LibrarySelections &instance();
    static std::unique_ptr<LibrarySelections> create(AppScope &);

    LibrarySelection *novels() { return &m_novels; }
    LibrarySelection *books() { return &m_books; }
    bool any() const { return m_novels.count() > 0 || m_books.count() > 0; }
    Q_INVOKABLE void clearAll()
    {
        m_novels.clear();
        m_books.clear();
    }

private:
    LibrarySelection m_novels;
    LibrarySelection m_books;
};

// The shelf kind in force, kept under "library_shelf_kind_v1". Read synchronously at start-up (`load`);
// without a stored choice the first build follows the desktop sidebar: novels only while the sidebar has its
// own books entry, else everything.
class LibraryShelfKindNotifier : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kindId NOTIFY kindChanged)
public:
    // Whether the sidebar places a books entry; the desktop layer installs the real answer.
    using SidebarHasBooks = std::function<bool()>;
    static void setSidebarHasBooks(SidebarHasBooks probe);
    // The desktop sidebar lists books as an entry of their own.
    static bool sidebarHasBooks();

    static std::optional<LibraryShelfKind> load(PreferenceStore &store);
    static LibraryShelfKindNotifier &instance();
    static std::unique_ptr<LibraryShelfKindNotifier> create(AppScope &);

    LibraryShelfKind kind() const { return m_kind; }
    QString kindId() const { return shelfKindId(m_kind); }
    void select(LibraryShelfKind kind);
    Q_INVOKABLE void selectId(const QString &id);
    // Widens the shelf to everything when it hides items of `kind`; otherwise changes nothing.
    void reveal(LibraryShelfKind kind);

signals:
    void kindChanged();

private:
    LibraryShelfKindNotifier();
    LibraryShelfKind m_kind = LibraryShelfKind::all;
};

// Covers per row, kept under "shelf_columns_portrait" and "shelf_columns_landscape" (automatic at first).
// The stored counts arrive once restore() runs, unless the user chose first.
class ShelfColumnsNotifier : public QObject
{
    Q_OBJECT
    // The landscape count in force, 0 for automatic.
    Q_PROPERTY(int columns READ columns NOTIFY changed)
    // Each orientation's count, 0 for automatic: the arrange popup follows the window's shape (landscape when
    // wider than tall), while the shelf itself always takes the landscape count.
    Q_PROPERTY(int portraitColumns READ portraitColumns NOTIFY changed)
    Q_PROPERTY(int landscapeColumns READ landscapeColumns NOTIFY changed)
public:
    static ShelfColumnsNotifier &instance();
    static std::unique_ptr<ShelfColumnsNotifier> create(AppScope &);
    ShelfColumnsNotifier() = default;

    void restore();
    const ShelfColumns &value() const { return m_value; }
    int columns() const { return m_value.columnsFor(ShelfColumns::orientationOf()).value_or(0); }
    void set(ShelfColumns::Orientation orientation, int count);
    Q_INVOKABLE void choose(int count) { set(ShelfColumns::orientationOf(), count); }
    int portraitColumns() const { return m_value.columnsFor(ShelfColumns::Orientation::portrait).value_or(0); }
    int landscapeColumns() const { return m_value.columnsFor(ShelfColumns::Orientation::landscape).value_or(0); }

signals:
    void changed();

private:
    ShelfColumns m_value;
    bool m_userSet = false;
};

// The books shelf's sort key; only "custom" survives a restart (as "books_sort_custom").
class BooksSort : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
public:
    static BooksSort &instance();
    static std::unique_ptr<BooksSort> create(AppScope &);
    BooksSort() = default;

    void restore();
    QString sort() const { return m_sort; }
    Q_INVOKABLE void select(const QString &key);

signals:
    void changed();

private:
    QString m_sort = QStringLiteral("lastRead");
    bool m_userSet = false;
};
