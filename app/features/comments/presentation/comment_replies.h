#pragma once

#include "features/comments/data/comments_repository.h"

#include <QObject>
#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>

struct CommentRepliesState {
    QList<CommentReply> items; // oldest first
    std::optional<CommentTime> nextAfter;
    bool hasMore = false;
    bool loadingMore = false;
};

// The replies under one comment: oldest first, newer pages on request, the user's own new reply, and
// optimistic reaction toggles. It stays five minutes after its last handle goes, so a thread opened again
// soon shows its replies without a request.
class CommentReplies : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<CommentReplies>;
    static constexpr std::chrono::milliseconds kLinger{300'000};

    static Handle watch(const QString &commentId);
    // The replies of that comment while they are held (watched or lingering), else null (nothing is made).
    static Handle existing(const QString &commentId);
    // Tests: the repository of replies made from now on, and how long an unwatched one stays.
    static void useForTests(CommentsRepository *repository, std::chrono::milliseconds linger = kLinger);

    const QString &commentId() const { return m_commentId; }
    bool isLoading() const { return !m_state && !m_error; }
    const std::optional<CommentRepliesState> &state() const { return m_state; }
    std::exception_ptr error() const { return m_error; }

    QCoro::Task<> reload();
    QCoro::Task<> loadMore();
    void append(const CommentReply &reply);
    void replace(const CommentReply &reply);
    void removeById(const QString &id);
    QCoro::Task<> toggleReaction(CommentReply reply, QString emoji);

signals:
    void changed();

private:
    CommentReplies(QString commentId, CommentsRepository &repository);
    QCoro::Task<> loadFirst();
    void setState(CommentRepliesState state);

    QString m_commentId;
    CommentsRepository &m_repository;
    std::optional<CommentRepliesState> m_state;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
};
