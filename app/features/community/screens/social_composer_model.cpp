// The composer of posts and replies.
#include "features/community/screens/social_screen_models.h"

#include "core/state/app_scope.h"
#include "features/community/screens/social_screen_shared.h"
#include "features/settings/seams/community_profile.h"
#include "l10n/gen/keys/social.h"
#include "shared/utils/text_utils.h"

#include <QPointer>

// ---- SocialComposerModel

SocialComposerModel::SocialComposerModel(QObject *parent) : QObject(parent)
{
    m_cooldown.setSingleShot(true);
    m_cooldown.setInterval(kCooldownMs);
    // canSubmit() reads this timer, so its end has to be announced as a change. Without the
    // connection, a button bound to canSubmit() would stay off after a rate limit until something
    // else emitted changed.
    connect(&m_cooldown, &QTimer::timeout, this, &SocialComposerModel::changed);
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, &SocialComposerModel::changed);
}

QString SocialComposerModel::ownAvatar() const
{
    const CommunityProfileSource &profile = CommunityProfileSource::instance();
    // Until the profile has loaded its emoji is not read, and avatarOf() gets an empty string. The
    // profile's own changed signal, passed on in the constructor, makes views ask again.
    return avatarOf(profile.status() == CommunityProfileSource::Status::loaded ? profile.profile().avatarEmoji : QString());
}

int SocialComposerModel::keptLength(const QString &text, int limit) const
{
    return int(visibleCharactersLength(text, limit));
}

int SocialComposerModel::characterCount(const QString &text) const
{
    return countVisibleCharacters(text);
}

bool SocialComposerModel::canSubmit(const QString &body) const
{
    return !m_busy && !m_cooldown.isActive() && !body.trimmed().isEmpty();
}

void SocialComposerModel::fail(std::exception_ptr error, bool reply)
{
    QString text;
    try {
        // Rethrowing lets the catch clauses sort the stored exception by type. Only the rate limit
        // starts the cooldown; after the other failures canSubmit() accepts a body again as soon
        // as m_busy falls.
        std::rethrow_exception(error);
    } catch (const SocialRateLimitedException &) {
        text = reply ? L10n::socialErrorTooManyReplies() : L10n::socialErrorTooManyPosts();
        m_cooldown.start();
    } catch (const SocialChannelLockedException &) {
        text = L10n::socialErrorChannelLocked();
    } catch (const SocialValidationException &e) {
        text = e.message();
    } catch (const SocialForbiddenException &e) {
        text = e.message();
    } catch (const SocialUnauthorizedException &) {
        text = reply ? L10n::socialErrorSignInToReply() : L10n::socialErrorSignInToPost();
    } catch (...) {
        text = L10n::socialErrorPostGeneric();
    }
    m_error = text;
    m_busy = false;
    emit changed();
}

void SocialComposerModel::submitPost(const QString &titleIn, const QString &bodyIn)
{
    // The empty check, the limits and the sent text all use the trimmed strings, so a title of
    // spaces becomes empty and is sent as no title at all.
    const QString body = bodyIn.trimmed(), title = titleIn.trimmed();
    if (body.isEmpty() || !canSubmit(body))
        return;
    if (SocialViews::tooLong(body, kPostLimit)) {
        m_error = L10n::socialErrorBodyTooLong();
        emit changed();
        return;
    }
    if (SocialViews::tooLong(title, kTitleLimit)) {
        m_error = L10n::socialErrorTitleTooLong();
        emit changed();
        return;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    // The lambda captures nothing on purpose: it is a temporary, gone once this statement ends,
    // while its parameters live on in the coroutine's frame. After the wait the QPointer tells
    // whether the composer still exists.
    [](QPointer<SocialComposerModel> self, QString channelId, QString title, QString body) -> QCoro::Task<> {
        SocialPost post;
        try {
            auto pending = AppScope::instance().get<PostsRepository>().create(
                channelId, body, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
            post = co_await pending;
        } catch (...) {
            if (self)
                self->fail(std::current_exception(), false);
            co_return;
        }
        // The list is updated whether or not the composer is still there, and before posted goes
        // out, so a handler of posted already finds the post in the list.
        if (PostsList::Handle list = PostsList::find(channelId))
            list->prepend(post);
        if (self)
            emit self->posted(SocialViews::postMap(post, QDateTime()));
    }(this, m_channelId, title, body);
}

void SocialComposerModel::submitReply(const QString &bodyIn)
{
    const QString body = bodyIn.trimmed();
    if (body.isEmpty() || !canSubmit(body))
        return;
    if (SocialViews::tooLong(body, kReplyLimit)) {
        m_error = L10n::socialErrorReplyTooLong();
        emit changed();
        return;
    }
    m_busy = true;
    m_error.clear();
    emit changed();
    // The states are taken before sending, so a reply still lands in them when the sheet has gone.
    [](QPointer<SocialComposerModel> self, QString postId, QString parentId, QString body, RepliesList::Handle replies,
       PostDetail::Handle detail) -> QCoro::Task<> {
        SocialReply reply;
        try {
            auto pending = AppScope::instance().get<RepliesRepository>().create(
                postId, body, parentId.isEmpty() ? std::nullopt : std::optional<QString>(parentId));
            reply = co_await pending;
        } catch (...) {
            if (self)
                self->fail(std::current_exception(), true);
            co_return;
        }
        // None of these three updates depends on self. They come before replied, so a handler that
        // reads the post's reply count, as PostDetailModel::afterReplied() does, gets a count with
        // this reply in it.
        if (replies)
            replies->append(reply);
        if (detail)
            detail->bumpReplyCount(reply.createdAt);
        // The channel id is taken from the service's answer, because the composer sends only the
        // post and parent ids with a reply.
        if (PostsList::Handle list = PostsList::find(reply.channelId))
            list->bumpReplyCount(reply.postId, reply.createdAt);
        if (self)
            emit self->replied(SocialViews::replyMap(reply, QDateTime()));
    }(this, m_postId, m_parentReplyId, body, RepliesList::find(m_postId), PostDetail::find(m_postId));
}
