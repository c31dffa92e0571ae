#pragma once

#include "features/comments/domain/comment_models.h"

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

// What the comment, post and reply views share: the eight reactions the pickers offer, the chips a record's
// counts become, and the author's decorations as one map.

// The eight reactions, in the order of the picker and of the chips.
QStringList reactionEmojis();
// [{emoji, count, selected}] of the counts above 0: emoji outside the eight first, in the order given, then the
// eight in their order.
QVariantList reactionChips(const ReactionCounts &counts, const QStringList &mine);
// {rank, level, title, effect, frame, avatar} with 0 and "" for what the record does not carry.
QVariantMap authorLookMap(std::optional<qint64> rank, std::optional<qint64> level, std::optional<qint64> title,
                          const std::optional<QString> &effect, const std::optional<QString> &frame,
                          const std::optional<QString> &avatar);
// The reader's own look, for their avatar in the composers: the rank and level of the standing the account
// screen's avatar wears (SettingsNeighbours::avatarStanding), a guest's too; all 0, so no rank is drawn, while the
// progression loads and with the progression off.
QVariantMap ownAuthorLook();

class CommunityViews : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList reactionEmojis READ emojis CONSTANT)
    // ownAuthorLook(), published again when the account or the standing changes.
    Q_PROPERTY(QVariantMap ownLook READ ownLook NOTIFY ownLookChanged)
public:
    explicit CommunityViews(QObject *parent = nullptr);
    QStringList emojis() const { return reactionEmojis(); }
    QVariantMap ownLook() const { return m_ownLook; }
    // Whether a view of another area is in this program ("qrc:" addresses): the progression's author views are
    // drawn where they are built in, the plain emoji otherwise.
    Q_INVOKABLE bool hasView(const QString &url) const;

signals:
    void ownLookChanged();

private:
    void refreshOwnLook();
    QVariantMap m_ownLook;
};
