#include "shared/components/shelf_cards_model.h"

#include <QSet>

namespace {

constexpr int kCardRole = Qt::UserRole + 1;

} // namespace

ShelfCardsModel::ShelfCardsModel(QString keyField, QObject *parent)
    : QAbstractListModel(parent), m_keyField(std::move(keyField))
{
}

QString ShelfCardsModel::keyOf(const QVariant &card) const
{
    return card.toMap().value(m_keyField).toString();
}

int ShelfCardsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_cards.size());
}

QVariant ShelfCardsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_cards.size() || (role != kCardRole && role != Qt::DisplayRole))
        return {};
    return m_cards.at(index.row());
}

QHash<int, QByteArray> ShelfCardsModel::roleNames() const
{
    return {{kCardRole, QByteArrayLiteral("modelData")}};
}

bool ShelfCardsModel::removeAbsent(const QVariantList &cards)
{
    QSet<QString> wanted;
    for (const QVariant &card : cards)
        wanted.insert(keyOf(card));
    if (wanted.size() != cards.size())
        return false;
    QSet<QString> held;
    for (const QVariant &card : std::as_const(m_cards))
        held.insert(keyOf(card));
    if (held.size() != m_cards.size())
        return false;
    // The cards that stay must keep their order among themselves.
    qsizetype next = 0;
    for (const QVariant &card : std::as_const(m_cards)) {
        const QString key = keyOf(card);
        if (!wanted.contains(key))
            continue;
        while (next < cards.size() && keyOf(cards.at(next)) != key)
            ++next;
        if (next == cards.size())
            return false;
        ++next;
    }
    for (qsizetype last = m_cards.size() - 1; last >= 0; --last) {
        if (wanted.contains(keyOf(m_cards.at(last))))
            continue;
        qsizetype first = last;
        while (first > 0 && !wanted.contains(keyOf(m_cards.at(first - 1))))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_cards.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    return true;
}

void ShelfCardsModel::setCards(const QVariantList &cards)
{
    if (!removeAbsent(cards)) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (i < m_cards.size() && keyOf(cards.at(i)) == keyOf(m_cards.at(i))) {
            if (cards.at(i) == m_cards.at(i))
                continue;
            m_cards[i] = cards.at(i);
            const QModelIndex at = index(int(i));
            emit dataChanged(at, at, {kCardRole});
            continue;
        }
        // New cards up to the next one already held (or to the end).
        qsizetype end = i;
        const QString held = i < m_cards.size() ? keyOf(m_cards.at(i)) : QString();
        while (end < cards.size() && (i >= m_cards.size() || keyOf(cards.at(end)) != held))
            ++end;
        beginInsertRows({}, int(i), int(end - 1));
        for (qsizetype j = i; j < end; ++j)
            m_cards.insert(j, cards.at(j));
        endInsertRows();
        i = end - 1;
    }
}
