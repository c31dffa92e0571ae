#pragma once

#include "features/comments/presentation/comment_replies.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QQmlEngine>

// The reply thread under one comment for the views: oldest first, without blocked authors, newer pages on
// request, reactions and deletions. The replies load when `commentId` is set and stay held (five minutes past
// the last view) by the replies' own registry.
class CommentRepliesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString commentId READ commentId WRITE setCommentId NOTIFY commentIdChanged)
    // "idle", "loading", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    // The thread failed because its comment was deleted.
    Q_PROPERTY(bool commentGone READ commentGone NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY stateChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NicknameRole,
        AvatarRole,
        BodyRole,
        ReplyToRole,
        ReplyToEffectRole,
        TimeRole,
        MineRole,
        UserIdRole,
        ReactionsRole,
        CanDeleteRole,
        AuthorRole,
    };
    explicit CommentRepliesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString commentId() const { return m_commentId; }
    void setCommentId(const QString &id);
    QString status() const;
    bool commentGone() const;
    bool hasMore() const;
    bool loadingMore() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void loadMore();
    Q_INVOKABLE void toggleReaction(int row, const QString &emoji);
    // Takes the reply away and lowers the comment's count at once; a failure puts the count back, reloads the
    // thread and says so through `notice`.
    Q_INVOKABLE void deleteReply(int row);

    void setNowForTests(const QDateTime &now) { m_now = now; }

signals:
    void commentIdChanged();
    void stateChanged();
    void notice(const QString &text);

private:
    void refresh();

    QString m_commentId;
    CommentReplies::Handle m_replies;
    QList<CommentReply> m_rows;
    QDateTime m_now;
};
