#pragma once

#include "features/library/domain/novel_with_progress.h"
#include "features/library/domain/reading_status.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QVariantList>
#include <memory>
#include <optional>

class AppDatabase;
class ShelfOrderService;
struct ShelfOrderEntry;
struct ShelfPlace;
template <class T>
class QueryWatcher;

// One tile of the arrange popup: an item of the shelf with the keys whose places it carries (a group's members).
struct ShelfArrangeRow {
    QString key;
    QStringList members;
    QString title;
    QString author;
    QString coverUrl;
    QString cdnCoverUrl;
    // The item's own cover file (a novel's custom cover, a book's stored cover), or empty.
    QString coverPath;
    // On the mixed shelf: a book, whose place is kept in the books table.
    bool book = false;
};

// The arrange popup's model for the novels, the books or the mixed shelf (novels and books ordered together):
// the shelf's items in custom order, a tap selection for swaps, and moves by drag. Drops and swaps name their
// tiles by key and are resolved against the order at that moment, so an item that left the shelf meanwhile
// moves nothing. Each change is written at once. A failed write is reported, but the popup keeps showing what
// was arranged: reading the stored order back would undo every earlier move still being written; the shelf
// and the next opening show what is stored.
class ShelfArrangeModel : public QObject
{
    Q_OBJECT
    // { key, title, author, coverUrl, cdnCoverUrl, coverPath, selected } in custom order.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY changed)
public:
    ShelfArrangeModel(AppDatabase &db, QObject *parent = nullptr);
    ShelfArrangeModel(AppDatabase &db, ReadingStatusShelf shelf, QObject *parent = nullptr);
    // The mixed shelf: rows marked `book` keep their places in the books table, the others in the novels table.
    static ShelfArrangeModel *mixed(AppDatabase &db, QObject *parent = nullptr);
    ~ShelfArrangeModel() override;

    void setRows(const QList<NovelWithProgress> &rows);
    static QList<ShelfArrangeRow> novelRows(const QList<NovelWithProgress> &rows);
    // A book's tile from its shelf card (title, author, coverUrl, coverPath); `mixed` marks it a book among novels.
    static ShelfArrangeRow bookRow(const QString &key, const QVariantMap &card, bool mixed);
    void setArrangeRows(const QList<ShelfArrangeRow> &rows);
    QVariantList tiles() const;
    bool loaded() const;
    QString selectedKey() const { return m_selected.value_or(QString()); }
    QList<ShelfOrderEntry> entries() const;

    Q_INVOKABLE void tap(const QString &key);
    // The item the popup opens with picked up: the tile whose keys hold `key` (a series member picks its
    // series' tile), once the tiles are known; none when no tile holds it.
    Q_INVOKABLE void pick(const QString &key);
    Q_INVOKABLE void moveKey(const QString &fromKey, const QString &toKey);

signals:
    void changed();
    // A plan is being written (the shelf switches to the custom sort).
    void arranged();
    void failed(const QString &message);

private:
    std::optional<double> lowest() const;
    // The places of every item of the shelf (both tables on the mixed shelf).
    QHash<QString, ShelfPlace> places() const;
    // Planned positions by key (a ShelfOrderPlan; spelled out so that this header stays free of the shelf's
    // entry types).
    void write(const QHash<QString, double> &plan);
    QCoro::Task<> store(QHash<QString, double> plan);

    std::unique_ptr<ShelfOrderService> m_order;
    std::unique_ptr<QueryWatcher<QHash<QString, ShelfPlace>>> m_places;
    std::unique_ptr<QueryWatcher<QHash<QString, ShelfPlace>>> m_bookPlaces;
    ReadingStatusShelf m_shelf = ReadingStatusShelf::novels;
    QList<ShelfArrangeRow> m_rows;
    bool m_hasRows = false;
    QHash<QString, double> m_overlay;
    std::optional<QString> m_selected;
    std::optional<QString> m_pendingPick;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
