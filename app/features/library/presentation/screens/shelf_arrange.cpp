/*
 * Lets the user order a shelf by tapping two items to swap them or by moving one to another's
 * place. Rows come from outside and stored places from database watchers; both, with an overlay of
 * moves made here, are sorted into the tiles shown. A move is planned on that sorted list, put in
 * the overlay so the tiles change at once, and then stored in the background. A mixed model has a
 * second watcher for books, and its plan is split between the two shelves when it is stored.
 */
#include "features/library/presentation/screens/shelf_arrange.h"

#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "features/library/data/shelf_order_service.h"
#include "features/library/domain/shelf_order.h"
#include "shared/utils/novel_utils.h"

#include <utility>

ShelfArrangeModel::ShelfArrangeModel(AppDatabase &db, QObject *parent)
    : ShelfArrangeModel(db, ReadingStatusShelf::novels, parent)
{
}

ShelfArrangeModel::ShelfArrangeModel(AppDatabase &db, ReadingStatusShelf shelf, QObject *parent)
    : QObject(parent), m_order(std::make_unique<ShelfOrderService>(db)), m_shelf(shelf)
{
    m_places = m_order->watchPlaces(shelf);
    connect(m_places.get(), &QueryWatcherBase::updated, this, &ShelfArrangeModel::changed);
}

// The model stays a novels model in m_shelf; the presence of m_bookPlaces is what makes it mixed,
// and loaded(), places() and store() each test for it.
ShelfArrangeModel *ShelfArrangeModel::mixed(AppDatabase &db, QObject *parent)
{
    auto *model = new ShelfArrangeModel(db, ReadingStatusShelf::novels, parent);
    model->m_bookPlaces = model->m_order->watchPlaces(ReadingStatusShelf::books);
    connect(model->m_bookPlaces.get(), &QueryWatcherBase::updated, model, &ShelfArrangeModel::changed);
    return model;
}

// Clears the flag that a running store() shares, so the coroutine can tell after a wait that the
// model is gone.
ShelfArrangeModel::~ShelfArrangeModel()
{
    *m_alive = false;
}

void ShelfArrangeModel::setRows(const QList<NovelWithProgress> &rows)
{
    setArrangeRows(novelRows(rows));
}

QList<ShelfArrangeRow> ShelfArrangeModel::novelRows(const QList<NovelWithProgress> &rows)
{
    QList<ShelfArrangeRow> out;
    out.reserve(rows.size());
    for (const NovelWithProgress &row : rows) {
        // A group moves as one row: its members list starts with the row's own key and goes on
        // with the other novels, so a group of three gives three keys under one tile.
        QStringList members{row.novel.novelKey};
        for (const NovelWithProgress &member : row.members)
            members << member.novel.novelKey;
        out << ShelfArrangeRow{row.novel.novelKey,
                               members,
                               NovelDisplay::displayTitle(row.novel),
                               NovelDisplay::displayAuthor(row.novel),
                               row.novel.coverUrl,
                               row.novel.cdnCoverUrl.value_or(QString()),
                               customCoverAbsPathOf(row.novel, coverStorageAccess()).value_or(QString())};
    }
    return out;
}

// The mixed flag marks the row as a book beside novels, which is how store() knows to send its
// place to the books' order.
ShelfArrangeRow ShelfArrangeModel::bookRow(const QString &key, const QVariantMap &card, bool mixed)
{
    return ShelfArrangeRow{key,
                           {key},
                           card.value(QStringLiteral("title")).toString(),
                           card.value(QStringLiteral("author")).toString(),
                           card.value(QStringLiteral("coverUrl")).toString(),
                           QString(),
                           card.value(QStringLiteral("coverPath")).toString(),
                           mixed};
}

void ShelfArrangeModel::setArrangeRows(const QList<ShelfArrangeRow> &rows)
{
    m_rows = rows;
    // Kept apart from the list itself, since an empty shelf that has arrived is loaded and must
    // not look like one still awaited.
    m_hasRows = true;
    if (m_pendingPick) {
        // The pick is used up whether or not a row matches, so a key missing from these rows does
        // not select something when later rows arrive.
        const QString key = *std::exchange(m_pendingPick, std::nullopt);
        for (const ShelfArrangeRow &row : std::as_const(m_rows))
            if (row.members.contains(key)) {
                // The row's key is selected, not the one asked for: picking a novel inside a group
                // selects the group's tile.
                m_selected = row.key;
                break;
            }
    }
    emit changed();
}

// Can be called before the rows arrive; the key then waits for the first setArrangeRows(). With
// rows present, the same list is set again to resolve the pick at once.
void ShelfArrangeModel::pick(const QString &key)
{
    m_pendingPick = key;
    if (m_hasRows)
        setArrangeRows(m_rows);
}

bool ShelfArrangeModel::loaded() const
{
    return m_hasRows && m_places->hasValue() && (!m_bookPlaces || m_bookPlaces->hasValue());
}

QHash<QString, ShelfPlace> ShelfArrangeModel::places() const
{
    if (!m_bookPlaces)
        return m_places->value();
    QHash<QString, ShelfPlace> all = m_places->value();
    const QHash<QString, ShelfPlace> &books = m_bookPlaces->value();
    // Both kinds share one hash, so should a key occur in both, the book's place wins.
    for (auto it = books.constBegin(); it != books.constEnd(); ++it)
        all.insert(it.key(), it.value());
    return all;
}

QList<ShelfOrderEntry> ShelfArrangeModel::entries() const
{
    const QHash<QString, ShelfPlace> places = this->places();
    const auto positionOf = [&](const QString &key) -> std::optional<double> {
        // A move made here outranks the stored place, so the tiles keep the new order while the
        // write is still under way.
        if (m_overlay.contains(key))
            return m_overlay.value(key);
        return places.value(key).position;
    };
    const auto addedAtOf = [&](const QString &key) {
        const auto found = places.constFind(key);
        // An item without a stored place counts as added at the epoch, which gives the sort a
        // defined date to compare.
        return found == places.constEnd() ? QDateTime::fromSecsSinceEpoch(0, Qt::UTC) : found->addedAt;
    };
    QList<ShelfOrderEntry> out;
    for (const ShelfArrangeRow &row : m_rows)
        out << ShelfOrderEntry::of(row.key, row.members, positionOf, addedAtOf);
    return sortShelfEntries(out);
}

// Looks at every stored place, not just those of the current rows, and prefers the overlay's
// value: stored 2 and 5 with the 2 moved to 9 gives 5. Empty when no item has a position.
std::optional<double> ShelfArrangeModel::lowest() const
{
    std::optional<double> low;
    const QHash<QString, ShelfPlace> places = this->places();
    for (auto it = places.constBegin(); it != places.constEnd(); ++it) {
        const std::optional<double> position = m_overlay.contains(it.key()) ? m_overlay.value(it.key()) : it->position;
        if (position && (!low || *position < *low))
            low = position;
    }
    return low;
}

QVariantList ShelfArrangeModel::tiles() const
{
    if (!loaded())
        return {};
    QHash<QString, const ShelfArrangeRow *> byKey;
    for (const ShelfArrangeRow &row : m_rows)
        byKey.insert(row.key, &row);
    QVariantList out;
    for (const ShelfOrderEntry &entry : entries()) {
        // The pointers lead into m_rows, which does not change during this call, and entries() is
        // built from those same rows, so the lookup finds each key.
        const ShelfArrangeRow &row = *byKey.value(entry.key);
        out << QVariantMap{{QStringLiteral("key"), entry.key},
                           {QStringLiteral("title"), row.title},
                           {QStringLiteral("author"), row.author},
                           {QStringLiteral("coverUrl"), row.coverUrl},
                           {QStringLiteral("cdnCoverUrl"), row.cdnCoverUrl},
                           {QStringLiteral("coverPath"), row.coverPath},
                           {QStringLiteral("selected"), m_selected == entry.key}};
    }
    return out;
}

namespace {
int indexOfKey(const QList<ShelfOrderEntry> &entries, const QString &key)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).key == key)
            return i;
    return -1;
}
} // namespace

// The first tap selects, a second on the same item deselects, and one on another item swaps the
// two. The selection ends in write(), so a swap that needs no change leaves it in place.
void ShelfArrangeModel::tap(const QString &key)
{
    if (!m_selected) {
        m_selected = key;
        emit changed();
        return;
    }
    if (*m_selected == key) {
        m_selected.reset();
        emit changed();
        return;
    }
    const QList<ShelfOrderEntry> list = entries();
    const int a = indexOfKey(list, *m_selected);
    const int b = indexOfKey(list, key);
    if (a < 0 || b < 0)
        return; // the selected item left the shelf: nothing moves, the selection stays
    write(planShelfSwap(list, a, b, lowest()));
}

void ShelfArrangeModel::moveKey(const QString &fromKey, const QString &toKey)
{
    // Both indexes must come from this one sorted list, because the plan reads its neighbours by
    // position.
    const QList<ShelfOrderEntry> list = entries();
    const int from = indexOfKey(list, fromKey);
    const int to = indexOfKey(list, toKey);
    if (from < 0 || to < 0 || from == to)
        return;
    write(planShelfMove(list, from, to, lowest()));
}

void ShelfArrangeModel::write(const ShelfOrderPlan &plan)
{
    if (plan.isEmpty())
        return;
    // The overlay is filled before changed() goes out, so tiles read in response already show the
    // new order. Storing starts last, and dropping the task handle does not stop the coroutine.
    for (auto it = plan.constBegin(); it != plan.constEnd(); ++it)
        m_overlay.insert(it.key(), it.value());
    m_selected.reset();
    emit changed();
    emit arranged();
    QCoro::Task<> storing = store(plan);
    Q_UNUSED(storing);
}

// The plan is taken by value because the coroutine outlives the call that started it; a reference
// could dangle after the first wait.
QCoro::Task<> ShelfArrangeModel::store(ShelfOrderPlan plan)
{
    const std::shared_ptr<bool> alive = m_alive;
    ShelfOrderPlan books;
    // The split reads m_rows and so is done before the first wait. take() moves a book's place out
    // of the novels' plan: novel n at 1 and book b at 2 become one write of n and one of b.
    if (m_bookPlaces) {
        for (const ShelfArrangeRow &row : std::as_const(m_rows)) {
            if (!row.book)
                continue;
            for (const QString &member : row.members)
                if (plan.contains(member))
                    books.insert(member, plan.take(member));
        }
    }
    try {
        auto task = m_order->write(m_shelf, plan);
        co_await task;
        // The model may have been destroyed during the first write, so the flag is tested before
        // m_order is used again. The writes run in turn, and a failure of the first skips the
        // second.
        if (!books.isEmpty() && *alive) {
            auto bookTask = m_order->write(ReadingStatusShelf::books, books);
            co_await bookTask;
        }
    } catch (...) {
        // The local copy of the shared flag is still valid here when the model is not; a destroyed
        // model must not emit.
        if (!*alive)
            co_return;
        logLine(QStringLiteral("ShelfOrder"), QStringLiteral("arrange write failed: ") + describeException(std::current_exception()));
        emit failed(describeException(std::current_exception()));
    }
}
