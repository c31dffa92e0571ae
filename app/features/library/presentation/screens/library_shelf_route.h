#pragma once

#include <QObject>
#include <QVariant>
#include <optional>

class LibraryShelfController;

// The QML face of the library shelf pages: each opened page gets its own controller, whose navigation goes to
// the router.
class LibraryShelfRoute : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // A controller over the application's database, owned by `owner`; null when there is no database.
    Q_INVOKABLE LibraryShelfController *open(QObject *owner);
};

// The sidebar's Collections: the library tab with its categories manager open, and the library's categories as
// the sidebar's rows (name, colour, count, the one selected), which the library page publishes as it builds its
// rail; the Books tab publishes its own rail, whose counts are of books. A request waits until the library page takes it, so it reaches a page that is still being built.
class LibraryCollectionsDoor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool pending READ pending NOTIFY requested)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY categoriesChanged)
    // The same categories as the Books tab's rail builds them, each counting its books.
    Q_PROPERTY(QVariantList bookCategories READ bookCategories NOTIFY categoriesChanged)
public:
    static LibraryCollectionsDoor &instance();
    bool pending() const { return m_pending; }
    // Goes to the library tab and asks its page to open the categories manager.
    Q_INVOKABLE void open();
    // True once per request: the page that answers it.
    Q_INVOKABLE bool take();

    // The visible categories in the rail's order ({id, label, count, counted, color}); the pseudo chips (all,
    // uncategorized) are not categories and stay out.
    QVariantList categories() const { return m_categories; }
    // The library's selected category (a uuid or the uncategorized pseudo id), empty for every novel.
    QString selectedCategory() const { return m_selected; }
    // The library page's rail chips, as it builds them.
    Q_INVOKABLE void publish(const QVariantList &railChips);
    QVariantList bookCategories() const { return m_bookCategories; }
    // The Books tab's rail chips, as it builds them: the sidebar beside that tab counts books, not novels.
    Q_INVOKABLE void publishBooks(const QVariantList &railChips);
    // Goes to the library tab and asks its page to show that category (empty: every novel).
    Q_INVOKABLE void selectCategory(const QString &id);
    // The category asked for, once per request; null when none is waiting.
    Q_INVOKABLE QVariant takeCategory();

signals:
    void requested();
    void categoryRequested();
    void categoriesChanged();

private:
    bool m_pending = false;
    QVariantList m_categories;
    QVariantList m_bookCategories;
    QString m_selected;
    std::optional<QString> m_pendingCategory;
};
