#pragma once

#include <QAbstractListModel>
#include <QVariantList>

// Cards as a list model, one role "modelData" (the card's record), each card known by one field ("key" unless
// told otherwise). A new list changes only what differs: rows whose records changed are updated in place, cards
// no longer there are removed and new ones inserted where they stand, so a view keeps the delegates of the cards
// that stay (a progress save redraws its card, a card added makes one delegate). Only a card moved among the
// others (or keys given twice) resets the model.
class ShelfCardsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ShelfCardsModel(QObject *parent = nullptr) : ShelfCardsModel(QStringLiteral("key"), parent) {}
    ShelfCardsModel(QString keyField, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setCards(const QVariantList &cards);
    const QVariantList &cards() const { return m_cards; }

private:
    QString keyOf(const QVariant &card) const;

    QString m_keyField;
    QVariantList m_cards;
};
