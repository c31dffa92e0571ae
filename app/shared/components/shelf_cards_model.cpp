#include "shared/components/shelf_cards_model.h"

#include "shared/utils/keyed_rows.h"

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

void ShelfCardsModel::setCards(const QVariantList &cards)
{
    const KeyedRowEdits edits{
        [this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); },
        [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); },
        [this](int row) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at, {kCardRole});
        }};
    if (applyKeyedRows(m_cards, cards, [this](const QVariant &card) { return keyOf(card); }, std::equal_to<QVariant>(), edits))
        return;
    beginResetModel();
    m_cards = cards;
    endResetModel();
}
