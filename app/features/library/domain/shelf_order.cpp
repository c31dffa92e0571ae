/*
 * Plans which positions to write when a shelf entry is moved or swapped by hand. Both planners
 * first give every unplaced entry a position, then check that the positions agree with the shown
 * order. If they do, only the entries concerned and the newly placed ones are written; if not, the
 * whole list is numbered afresh. Nothing is stored here: the result is a map from member key to
 * position.
 */
#include "features/library/domain/shelf_order.h"

#include <algorithm>

namespace {

// The positions run parallel to the entries, while the plan holds writes only for entries that had
// no position.
struct Materialized
{
    QList<double> positions;
    ShelfOrderPlan plan;
};

// Unplaced entries get consecutive positions just below every position of the shelf, in shown order.
Materialized materialize(const QList<ShelfOrderEntry> &entries, std::optional<double> lowest)
{
    std::optional<double> base = lowest;
    int unplaced = 0;
    for (const ShelfOrderEntry &entry : entries) {
        if (entry.position)
            base = base ? std::min(*base, *entry.position) : *entry.position;
        else
            ++unplaced;
    }
    // Two unplaced entries before one at 5, with a lowest of 2, start at 2 - 2 = 0 and get 0 and
    // 1, both below 2. With no positions at all the base is 0.
    const double start = base.value_or(0.0) - unplaced;
    Materialized out;
    int n = 0;
    for (const ShelfOrderEntry &entry : entries) {
        if (entry.position) {
            out.positions << *entry.position;
            continue;
        }
        const double position = start + n++;
        out.positions << position;
        // All copies in a group get the same position, so their minimum is that position when the
        // entry is next built.
        for (const QString &key : entry.memberKeys)
            out.plan.insert(key, position);
    }
    return out;
}

ShelfOrderPlan layout(const QList<ShelfOrderEntry> &entries, double start)
{
    ShelfOrderPlan plan;
    for (int i = 0; i < entries.size(); ++i)
        for (const QString &key : entries.at(i).memberKeys)
            plan.insert(key, start + i);
    return plan;
}

QList<ShelfOrderEntry> moved(QList<ShelfOrderEntry> entries, int from, int to)
{
    entries.move(from, to);
    return entries;
}

bool ascending(const QList<double> &positions, bool strictly)
{
    for (int i = 1; i < positions.size(); ++i)
        if (strictly ? positions.at(i) <= positions.at(i - 1) : positions.at(i) < positions.at(i - 1))
            return false;
    return true;
}

} // namespace

ShelfOrderPlan planShelfMove(const QList<ShelfOrderEntry> &entries, int from, int to, std::optional<double> lowest)
{
    if (from == to || entries.size() < 2)
        return {};
    Materialized m = materialize(entries, lowest);
    // The shown order can differ from the positions, for example when an unplaced entry stands
    // below a placed one. Neighbouring positions then say nothing about the target place, so
    // everything is renumbered from the smallest one.
    if (!ascending(m.positions, false))
        return layout(moved(entries, from, to), *std::min_element(m.positions.cbegin(), m.positions.cend()));

    QList<double> order = m.positions;
    order.move(from, to);
    const int n = int(order.size());
    double position = 0;
    if (to == 0) {
        // The moved item already sits at 0 here, so index 1 is its new neighbour: moving 3 to the
        // front of 1, 2, 3 gives 1 - 1 = 0.
        position = order.at(1) - 1;
    } else if (to == n - 1) {
        position = order.at(n - 2) + 1;
    } else {
        const double prev = order.at(to - 1);
        const double next = order.at(to + 1);
        position = prev + (next - prev) / 2;
        // Fails when the neighbours are equal or so close that a double has no value between them;
        // 2 and 2 give 2. The first position is the smallest here, as the ascending check has
        // passed.
        if (!(position > prev && position < next))
            return layout(moved(entries, from, to), m.positions.first());
    }
    // Inserted last, so it replaces the position the plan may already hold for a moved entry that
    // was unplaced.
    for (const QString &key : entries.at(from).memberKeys)
        m.plan.insert(key, position);
    return m.plan;
}

ShelfOrderPlan planShelfSwap(const QList<ShelfOrderEntry> &entries, int i, int j, std::optional<double> lowest)
{
    const int n = int(entries.size());
    if (i == j || i < 0 || j < 0 || i >= n || j >= n)
        return {};
    Materialized m = materialize(entries, lowest);
    // Stricter than for a move, because exchanging two equal positions would change nothing.
    if (!ascending(m.positions, true)) {
        QList<ShelfOrderEntry> swapped = entries;
        swapped.swapItemsAt(i, j);
        return layout(swapped, *std::min_element(m.positions.cbegin(), m.positions.cend()));
    }
    for (const QString &key : entries.at(i).memberKeys)
        m.plan.insert(key, m.positions.at(j));
    for (const QString &key : entries.at(j).memberKeys)
        m.plan.insert(key, m.positions.at(i));
    return m.plan;
}
