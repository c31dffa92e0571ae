#pragma once

#include "core/network/realtime_client.h"
#include "features/comments/data/comments_repository.h"

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>


struct CommentsListState {
    QList<Comment> items; // newest first
    std::optional<CommentTime> nextBefore;
    bool hasMore = true;
    bool loadingMore = false;
};

// What the lists need of the hosted back end: whether it is up, its realtime client and the session's user.
struct CommentsBackend {
    std::function<bool()> available;
    std::function<RealtimeClient &()> realtime;
    std::function<QString()> sessionUserId;
    // The hosted back end's process-wide client.
    static CommentsBackend hosted();
};

// The comments of one scope: the newest page, older pages on request, the user's own new comments at the
// top, deletions, and, while live, the comments table's realtime inserts and deletes. One list per scope
// exists while somebody holds it (CommentsList::watch); the last handle going disposes it.
class CommentsList : public QObject
{
    Q_OBJECT
public:
    using Handle = std::shared_ptr<CommentsList>;
    // The live handle keeps its list and its realtime channel while held.
    using LiveHandle = std::shared_ptr<void>;

    static Handle watch(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex);
    static LiveHandle watchLive(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex);
    // The list of that scope when somebody holds it, else null (nothing is made).
    static Handle existing(const std::optional<QString> &novelKey, const std::optional<qint64> &chapterIndex);
    // The repository the lists use (the tests' one when set).
    static CommentsRepository &repository();
    ~CommentsList() override;

    const CommentScope &scope() const { return m_scope; }
    bool isLoading() const { return !m_state && !m_error; }
    const std::optional<CommentsListState> &state() const { return m_state; }
    std::exception_ptr error() const { return m_error; }
    bool isLive() const { return m_live; }
    bool hasChannel() const { return m_channel != nullptr; }

    // Loads the first page again from nothing (after a failure).
    QCoro::Task<> reload();
    // The first page again while the loaded one stays shown until it comes; a failure drops the loaded one, so
    // the list reads as a failed first page.
    QCoro::Task<> refreshInPlace();
    QCoro::Task<> loadMore();
    void prepend(const Comment &comment);
    void removeById(const QString &id);

    // Applies `change` to the comment with that id in every loaded list.
    static void patchEverywhere(const QString &id, const std::function<Comment(const Comment &)> &change);
    static void suspendAll();
    static void resumeAll();
    static QCoro::Task<> toggleCommentReaction(CommentsRepository &repository, Comment comment, QString emoji);
    static void bumpCommentReplyCount(const QString &commentId, qint64 delta);

    // Tests: the repository and back end every list made from now on uses (empty: the hosted defaults).
    static void useForTests(CommentsRepository *repository, std::optional<CommentsBackend> backend);
    // The realtime channel name of a scope.
    static QString channelName(const CommentScope &scope);

signals:
    void changed();

private:
    CommentsList(CommentScope scope, CommentsRepository &repository, CommentsBackend backend);
    QCoro::Task<> loadFirst();
    void setState(CommentsListState state);
    void startRealtime();
    void stopRealtime();
    void setUpChannel();
    void tearDownChannel();
    void onInsert(const QJsonObject &row);
    void remember(const QList<Comment> &page);
    Comment decorated(const Comment &comment) const;
    static Comment decoratedAsOwn(const Comment &comment);

    CommentScope m_scope;
    CommentsRepository &m_repository;
    CommentsBackend m_backend;
    std::optional<CommentsListState> m_state;
    std::exception_ptr m_error;
    quint64 m_generation = 0;
    bool m_built = false;
    bool m_live = false;
    QString m_userId;
    QPointer<RealtimeChannel> m_channel;
    QPointer<RealtimeClient> m_channelClient;
};
