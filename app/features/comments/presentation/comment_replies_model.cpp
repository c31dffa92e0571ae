/*
 * Turns the replies held by a shared CommentReplies thread into rows for a view, leaving out those
 * of blocked authors. Setting the comment id swaps the watched thread; its changes, like those of
 * the blocklist and the account state, lead to refresh(), which rebuilds the rows from scratch.
 * Status and paging flags are read from the thread itself, not from the rows. Reactions and
 * deletions copy the reply out of its row and run as detached coroutines, which own a handle to
 * the thread but hold the model through a QPointer, so the model may go away before they end.
 */
#include "features/comments/presentation/comment_replies_model.h"

#include "features/auth/domain/account_state.h"
#include "features/comments/presentation/comment_blocklist.h"
#include "features/comments/presentation/comments_feed_model.h"
#include "features/comments/presentation/comments_list.h"
#include "l10n/gen/keys/community.h"
#include "l10n/gen/keys/social.h"

#include <QPointer>

CommentRepliesModel::CommentRepliesModel(QObject *parent) : QAbstractListModel(parent)
{
    // The hub stays the same object when another blocklist is installed and passes on its signal,
    // so this connection needs no renewal.
    connect(&CommentBlocklist::hub(), &CommentBlocklist::changed, this, &CommentRepliesModel::refresh);
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, &CommentRepliesModel::refresh);
}

void CommentRepliesModel::setCommentId(const QString &id)
{
    if (id == m_commentId)
        return;
    // The thread is shared and may live on with other holders after the reset below; without the
    // disconnect, its changes would go on resetting this model.
    if (m_replies)
        m_replies->disconnect(this);
    m_replies.reset();
    m_commentId = id;
    if (!id.isEmpty()) {
        m_replies = CommentReplies::watch(id);
        connect(m_replies.get(), &CommentReplies::changed, this, &CommentRepliesModel::refresh);
    }
    emit commentIdChanged();
    // A thread that was already held may have its replies now and need not signal again, so the
    // rows are read at once. With an empty id this clears them.
    refresh();
}

void CommentRepliesModel::refresh()
{
    beginResetModel();
    m_rows.clear();
    if (m_replies && m_replies->state()) {
        const CommentBlocklist &blocklist = CommentBlocklist::instance();
        for (const CommentReply &r : m_replies->state()->items) {
            // A reply without a user id cannot be matched against the blocklist, so it is shown.
            if (r.userId.isEmpty() || !blocklist.isBlocked(r.userId))
                m_rows.append(r);
        }
    }
    endResetModel();
    // Sent even when the rows came out the same, because status, commentGone, hasMore and
    // loadingMore depend on the thread and share this signal.
    emit stateChanged();
}

int CommentRepliesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CommentRepliesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CommentReply &r = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case NicknameRole:
        return r.nickname;
    case AvatarRole:
        return r.avatarEmoji;
    case BodyRole:
        return r.body;
    case ReplyToRole:
        return r.replyToNickname.value_or(QString());
    case ReplyToEffectRole:
        return r.replyToEffect.value_or(QString());
    case TimeRole:
        return communityTimeLabel(r.createdAt.utc, m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc());
    case MineRole:
        return r.mine;
    case UserIdRole:
        return r.userId;
    case ReactionsRole:
        return reactionChips(r.reactions, r.myReactions);
    case CanDeleteRole:
        // Depends on the account as well as on the reply, which is why the constructor also
        // refreshes on account changes.
        return r.mine || AccountStateSource::instance().current().isAdmin;
    case AuthorRole:
        return authorLookMap(r.authorRank, r.authorLevel, r.authorTitle, r.authorEffect, r.authorFrame, r.authorAvatar);
    default:
        return {};
    }
}

QHash<int, QByteArray> CommentRepliesModel::roleNames() const
{
    return {{IdRole, "replyId"},         {NicknameRole, "nickname"}, {AvatarRole, "avatarEmoji"},
            {BodyRole, "body"},          {ReplyToRole, "replyToNickname"}, {ReplyToEffectRole, "replyToEffect"}, {TimeRole, "timeLabel"},
            {MineRole, "mine"},          {UserIdRole, "authorId"},   {ReactionsRole, "reactions"},
            {CanDeleteRole, "canDelete"}, {AuthorRole, "author"}};
}

QString CommentRepliesModel::status() const
{
    if (!m_replies)
        return QStringLiteral("idle");
    // An error counts only while there are no replies to show: a thread that has its state stays
    // "ready" even with an error stored.
    if (m_replies->error() && !m_replies->state())
        return QStringLiteral("error");
    return m_replies->state() ? QStringLiteral("ready") : QStringLiteral("loading");
}

bool CommentRepliesModel::commentGone() const
{
    if (!m_replies || !m_replies->error())
        return false;
    // The type of a stored exception can be learned only by throwing it again. Failures other than
    // a missing comment answer false, and the view then shows them as a plain error.
    try {
        std::rethrow_exception(m_replies->error());
    } catch (const CommentNotFoundException &) {
        return true;
    } catch (...) {
        return false;
    }
}

bool CommentRepliesModel::hasMore() const
{
    return m_replies && m_replies->state() && m_replies->state()->hasMore;
}

bool CommentRepliesModel::loadingMore() const
{
    return m_replies && m_replies->state() && m_replies->state()->loadingMore;
}

void CommentRepliesModel::retry()
{
    if (!m_replies)
        return;
    // A QCoro task starts when it is called and runs on after its Task object is dropped, so
    // nothing has to wait for it here.
    auto reloading = m_replies->reload();
    Q_UNUSED(reloading);
}

void CommentRepliesModel::loadMore()
{
    if (!m_replies)
        return;
    // The handle is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with the lambda at the end of this statement.
    [](CommentReplies::Handle replies) -> QCoro::Task<> {
        try {
            co_await replies->loadMore();
        } catch (...) {
        }
    }(m_replies);
}

void CommentRepliesModel::toggleReaction(int row, const QString &emoji)
{
    if (!m_replies || row < 0 || row >= m_rows.size() || emoji.isEmpty())
        return;
    // The reply is passed by value because a refresh during the request may replace m_rows, and
    // the row number could then mean another reply.
    [](QPointer<CommentRepliesModel> self, CommentReplies::Handle replies, CommentReply reply,
       QString emoji) -> QCoro::Task<> {
        try {
            co_await replies->toggleReaction(reply, emoji);
        } catch (const CommentRateLimitedException &) {
            if (self)
                emit self->notice(L10n::socialToastReactionRateLimited());
        } catch (...) {
            if (self)
                emit self->notice(L10n::socialToastReactErrorGeneric());
        }
    }(this, m_replies, m_rows.at(row), emoji);
}

void CommentRepliesModel::deleteReply(int row)
{
    if (!m_replies || row < 0 || row >= m_rows.size())
        return;
    [](QPointer<CommentRepliesModel> self, CommentReplies::Handle replies, CommentReply reply) -> QCoro::Task<> {
        // Both local changes come before the request. The thread's handle in this frame keeps
        // commentId() and reload() usable in the failure path even if the model has gone; only the
        // notice needs the model.
        replies->removeById(reply.id);
        CommentsList::bumpCommentReplyCount(replies->commentId(), -1);
        try {
            co_await CommentsList::repository().deleteReply(reply.id);
        } catch (...) {
            CommentsList::bumpCommentReplyCount(replies->commentId(), 1);
            auto reloading = replies->reload();
            Q_UNUSED(reloading);
            if (self)
                emit self->notice(L10n::communityErrorGeneric());
        }
    }(this, m_replies, m_rows.at(row));
}
