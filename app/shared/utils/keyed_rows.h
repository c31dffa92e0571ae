#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>

// How a list model tells its views about a new list of rows matched to the held ones by key: rows that are gone
// are removed, new ones are inserted where they stand, and rows held in both take their new value in place, so
// the views keep the delegates (and whatever those hold, an open thread say) of the rows that stay.
struct KeyedRowEdits {
    std::function<void(int first, int last)> beginRemove;
    std::function<void()> endRemove;
    std::function<void(int first, int last)> beginInsert;
    std::function<void()> endInsert;
    // The row at this place kept its key and took a value that differs from the one it held.
    std::function<void(int row)> changed;
};

// Brings `rows` to `next` through `edits`. When a key repeats, or rows that stay changed their order among
// themselves, nothing is done and the answer is false: the model then resets.
template <typename Row, typename KeyOf, typename Same>
bool applyKeyedRows(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf, Same same, const KeyedRowEdits &edits)
{
    QSet<QString> wanted;
    for (const Row &row : next)
        wanted.insert(keyOf(row));
    if (wanted.size() != next.size())
        return false;
    QSet<QString> held;
    for (const Row &row : std::as_const(rows))
        held.insert(keyOf(row));
    if (held.size() != rows.size())
        return false;
    // The rows that stay must keep their order among themselves.
    qsizetype at = 0;
    for (const Row &row : std::as_const(rows)) {
        const QString key = keyOf(row);
        if (!wanted.contains(key))
            continue;
        while (at < next.size() && keyOf(next.at(at)) != key)
            ++at;
        if (at == next.size())
            return false;
        ++at;
    }
    for (qsizetype last = rows.size() - 1; last >= 0; --last) {
        if (wanted.contains(keyOf(rows.at(last))))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(keyOf(rows.at(first - 1))))
            --first;
        edits.beginRemove(int(first), int(last));
        rows.remove(first, last - first + 1);
        edits.endRemove();
        last = first;
    }
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (i < rows.size() && keyOf(next.at(i)) == keyOf(rows.at(i))) {
            if (same(rows.at(i), next.at(i)))
                continue;
            rows[i] = next.at(i);
            edits.changed(int(i));
            continue;
        }
        // New rows up to the next one already held (or to the end).
        qsizetype end = i;
        const QString heldKey = i < rows.size() ? keyOf(rows.at(i)) : QString();
        while (end < next.size() && (i >= rows.size() || keyOf(next.at(end)) != heldKey))
            ++end;
        edits.beginInsert(int(i), int(end - 1));
        for (qsizetype j = i; j < end; ++j)
            rows.insert(j, next.at(j));
        edits.endInsert();
        i = end - 1;
    }
    return true;
}
