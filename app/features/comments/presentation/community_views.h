#pragma once

#include "features/comments/domain/comment_models.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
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
// The signed-in reader's own look, for their avatar in the composers: the rank and level of the standing the
// account screen's avatar wears (SettingsNeighbours::avatarStanding); all 0, so no rank is drawn, for a guest,
// while the progression loads and with the progression off.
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
    // Whether `item` is drawn inside a NameEffectsSuppressed (asked once, when the item is complete).
    Q_INVOKABLE bool effectsSuppressed(QQuickItem *item) const;

signals:
    void ownLookChanged();

private:
    void refreshOwnLook();
    QVariantMap m_ownLook;
};

// Authors' name effects inside stand still: the chapter comments sheet, whose names sit over the reader's page.
// Content asks by walking up its parent items; the answer never changes for a mounted item, so nothing listens.
class NameEffectsSuppressed : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NameEffectsSuppressed(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    static bool of(const QQuickItem *item);
};
