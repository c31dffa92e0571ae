#pragma once

#include <QAbstractListModel>
#include <QVariantList>

// The cards of a shelf as a list model, one role "modelData" (the card's record). A new list with the same
// cards in the same order (by "key") changes only the rows whose records differ, so a progress save redraws
// its card in place; any other change (a card added, removed or moved) resets the model.
class ShelfCardsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(const QVariantList &cards);
    const QVariantList &cards() const { return m_cards; }

private:
    QVariantList m_cards;
};
