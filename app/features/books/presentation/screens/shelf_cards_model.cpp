/*
 * A flat list model of card maps that keeps the view's delegates when it can. setCards() compares
 * the keys row by row: the same keys in the same order update only the changed rows, anything else
 * resets the model.
 */
#include "features/books/presentation/screens/shelf_cards_model.h"

namespace {

constexpr int kCardRole = Qt::UserRole + 1;

QVariant keyOf(const QVariant &card)
{
    return card.toMap().value(QStringLiteral("key"));
}

} // namespace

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

void ShelfCardsModel::setCards(const QVariantList &cards)
{
    // Sizes are compared first, which keeps the index valid in both lists. [a, b] to [b, a]
    // resets; new data for b alone signals only row 1.
    bool sameCards = cards.size() == m_cards.size();
    for (qsizetype i = 0; sameCards && i < cards.size(); ++i)
        sameCards = keyOf(cards.at(i)) == keyOf(m_cards.at(i));
    if (!sameCards) {
        beginResetModel();
        m_cards = cards;
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards.at(i) == m_cards.at(i))
            continue;
        // Stored before the signal, since views read data() while handling it.
        m_cards[i] = cards.at(i);
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at, {kCardRole});
    }
}
