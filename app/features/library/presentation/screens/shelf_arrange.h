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
    // A stored cover file (books).
    QString coverPath;
};

// The arrange popup's model for the novels or the books shelf: the shelf's items in custom order, a tap selection for swaps,
// and moves by drag. Drops and swaps name their tiles by key and are resolved against the order at that moment,
// so an item that left the shelf meanwhile moves nothing. Each change is written at once; a failed write is
// reported and the order is read back from the database, so the popup never shows an order that is not stored.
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
    ~ShelfArrangeModel() override;

    void setRows(const QList<NovelWithProgress> &rows);
    void setArrangeRows(const QList<ShelfArrangeRow> &rows);
    QVariantList tiles() const;
    bool loaded() const;
    QString selectedKey() const { return m_selected.value_or(QString()); }
    QList<ShelfOrderEntry> entries() const;

    Q_INVOKABLE void tap(const QString &key);
    Q_INVOKABLE void moveKey(const QString &fromKey, const QString &toKey);

signals:
    void changed();
    // A plan is being written (the shelf switches to the custom sort).
    void arranged();
    void failed(const QString &message);

private:
    std::optional<double> lowest() const;
    // Planned positions by key (a ShelfOrderPlan; spelled out so that this header stays free of the shelf's
    // entry types).
    void write(const QHash<QString, double> &plan);
    QCoro::Task<> store(QHash<QString, double> plan);

    std::unique_ptr<ShelfOrderService> m_order;
    std::unique_ptr<QueryWatcher<QHash<QString, ShelfPlace>>> m_places;
    ReadingStatusShelf m_shelf = ReadingStatusShelf::novels;
    QList<ShelfArrangeRow> m_rows;
    bool m_hasRows = false;
    QHash<QString, double> m_overlay;
    std::optional<QString> m_selected;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
