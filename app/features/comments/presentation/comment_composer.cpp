/*
 * Holds the draft of one comment or reply and sends it through the repository. submit() checks the
 * trimmed text and the stars, then starts postComment or postReply, coroutines that may outlive
 * the model. On success they update the open lists or the held thread and emit posted; on failure
 * fail() turns the exception into the error line and perhaps a pause. The sending flag and the
 * cooldown timer together gate every submit, and stateChanged must follow each change to them so
 * that views read canSubmit again.
 */
#include "features/comments/presentation/comment_composer.h"

#include "core/logging/log.h"
#include "core/logging/throw_trace.h"
#include "features/comments/presentation/comment_replies.h"
#include "features/comments/presentation/comments_list.h"
#include "features/notifications/domain/comment_reply_watcher.h"
#include "features/settings/seams/community_profile.h"
#include "l10n/gen/keys/community.h"
#include "shared/utils/text_utils.h"

#include <QPointer>

namespace {
// A comment with stars only has no text, so its body is given as an empty string rather than left
// out.
QVariantMap fieldsOf(const Comment &c)
{
    return {{QStringLiteral("id"), c.id},
            {QStringLiteral("body"), c.comment.value_or(QString())},
            {QStringLiteral("nickname"), c.nickname},
            {QStringLiteral("chapterIndex"), c.chapterIndex}};
}

QVariantMap fieldsOf(const CommentReply &r)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("body"), r.body},
            {QStringLiteral("nickname"), r.nickname},
            {QStringLiteral("commentId"), r.commentId}};
}
// A rate limit or the service's own explanation: shown to the user, nothing to log.
bool failureShownAsIs(std::exception_ptr error)
{
    // Rethrowing is the way to learn the type behind an exception_ptr. The pointer stays valid, so
    // fail() can examine the same error afterwards.
    try {
        std::rethrow_exception(error);
    } catch (const CommentRateLimitedException &) {
        return true;
    } catch (const CommentValidationException &) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

CommentComposerModel::CommentComposerModel(QObject *parent) : QObject(parent)
{
    m_cooldown.setSingleShot(true);
    // A single-shot timer is already inactive when it times out, so views that read canSubmit on
    // this signal see the pause as over.
    connect(&m_cooldown, &QTimer::timeout, this, &CommentComposerModel::stateChanged);
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this,
            &CommentComposerModel::avatarChanged);
}

QString CommentComposerModel::avatarEmoji() const
{
    return CommunityProfileSource::instance().profile().avatarEmoji;
}

void CommentComposerModel::setKind(const QString &kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    emit inputsChanged();
    emit stateChanged();
}

void CommentComposerModel::setChapterIndex(int index)
{
    // A novel's chapter stays inside its chapters (the first when it has none).
    if (m_chapterCount >= 0)
        index = m_chapterCount < 1 ? 0 : std::clamp(index, 0, m_chapterCount - 1);
    if (index == m_chapterIndex)
        return;
    m_chapterIndex = index;
    emit inputsChanged();
}

void CommentComposerModel::setChapterCount(int count)
{
    if (count == m_chapterCount)
        return;
    // The count starts at -1, which leaves the chapter index unbounded. Once set it is never below
    // 0, so the index is bounded from then on.
    m_chapterCount = std::max(0, count);
    emit inputsChanged();
    // Fits the held index into the new range: index 9 with a count of 5 becomes 4. It comes after
    // the count is stored because setChapterIndex reads it.
    setChapterIndex(m_chapterIndex);
}

void CommentComposerModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit stateChanged();
}

void CommentComposerModel::setRating(int rating)
{
    // Out-of-range values mean no rating instead of the nearest star: 7 gives 0, not 5.
    rating = rating >= 1 && rating <= 5 ? rating : 0;
    if (rating == m_rating)
        return;
    m_rating = rating;
    emit stateChanged();
}

void CommentComposerModel::tapStar(int n)
{
    // With 4 stars set, tapping 4 clears the rating and tapping 2 sets it to 2.
    setRating(n == m_rating ? 0 : n);
}

int CommentComposerModel::keptLength(const QString &text) const
{
    return int(visibleCharactersLength(text, kMaxLength));
}

// Stars alone are enough for a comment but not for a reply: blank text with 3 stars passes for
// "novel" and fails for "reply". The length is not looked at here, so a text that is too long can
// still be submitted and gets its error line from submit().
bool CommentComposerModel::canSubmit() const
{
    if (m_sending || m_cooldown.isActive())
        return false;
    const bool hasText = !m_text.trimmed().isEmpty();
    return m_kind == QLatin1String("reply") ? hasText : hasText || m_rating > 0;
}

void CommentComposerModel::setError(const QString &error)
{
    m_error = error;
    emit stateChanged();
}

void CommentComposerModel::submit()
{
    // Repeats the conditions of canSubmit, since submit() can be invoked without asking it first.
    if (m_sending || m_cooldown.isActive())
        return;
    const QString text = m_text.trimmed();
    const bool reply = m_kind == QLatin1String("reply");
    if (text.isEmpty() && (reply || m_rating == 0))
        return;
    if (text.size() > kMaxLength) {
        setError(reply ? L10n::communityErrorReplyTooLong() : L10n::communityErrorCommentTooLong());
        return;
    }
    // Set before setError, whose stateChanged then announces both the sending state and the
    // cleared error.
    m_sending = true;
    setError(QString());
    // The coroutine runs at once up to its first suspension and goes on by itself after the task
    // object is dropped.
    auto task = reply ? postReply(text) : postComment(text);
    Q_UNUSED(task);
}

QCoro::Task<> CommentComposerModel::postComment(QString text)
{
    // The model can be destroyed while the post is under way. What is needed afterwards is
    // therefore copied into locals, and members are touched only once self is known to be alive.
    // The copies also keep the target fixed if the inputs change meanwhile.
    QPointer<CommentComposerModel> self(this);
    const QString novelKey = m_novelKey;
    const qint64 chapter = m_chapterIndex;
    const bool novel = m_kind == QLatin1String("novel");
    // Only lists already open take the new comment; none is made for it.
    CommentsList::Handle novelList = novel ? CommentsList::existing(novelKey, std::nullopt) : nullptr;
    CommentsList::Handle chapterList = CommentsList::existing(novelKey, chapter);
    // Made before the await: temporaries built inside an awaited call's arguments are not safe here.
    std::optional<QString> body;
    // Text and stars are passed only when present: no text with 4 stars sends an unset body and a
    // rating of 4.
    if (!text.isEmpty())
        body = text;
    std::optional<qint64> rating;
    if (m_rating > 0)
        rating = m_rating;
    Comment comment;
    std::exception_ptr error;
    try {
        comment = co_await CommentsList::repository().post(novelKey, chapter, body, rating);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (novel && !failureShownAsIs(error))
            logLine(QStringLiteral("NovelCommentComposer"), QStringLiteral("post failed: ") + describeException(error)
                                                                + QLatin1Char('\n') + thrownStackTrace(error));
        if (self)
            self->fail(error);
        co_return;
    }
    // The lists are updated before self is checked, so the comment shows up even when its composer
    // has gone.
    if (novelList)
        novelList->prepend(comment);
    if (chapterList)
        chapterList->prepend(comment);
    // The chapter's inline composer counts its author as taking part at once; the novel's sheet only while it
    // is still shown.
    if (!novel || self)
        CommentReplyWatchStore::markParticipating();
    if (!self)
        co_return;
    // For "novel", leaving sending set also keeps a second submit out until the view goes away.
    if (!novel) {
        // The inline composer stays for the next comment; the novel's sheet closes with sending still set.
        m_text.clear();
        m_rating = 0;
        m_sending = false;
        emit stateChanged();
    }
    emit posted(fieldsOf(comment));
}

// Unlike postComment, this looks up the held thread after the answer, so a thread opened during
// the post is found too. Sending stays set after success, and only fail() clears it for another
// try.
QCoro::Task<> CommentComposerModel::postReply(QString text)
{
    QPointer<CommentComposerModel> self(this);
    const QString commentId = m_commentId;
    std::optional<QString> replyTo;
    if (!m_replyToId.isEmpty())
        replyTo = m_replyToId;
    CommentReply reply;
    std::exception_ptr error;
    try {
        reply = co_await CommentsList::repository().postReply(commentId, text, replyTo);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        if (self)
            self->fail(error);
        co_return;
    }
    // The counts and the held thread follow even when the sheet has gone meanwhile.
    CommentsList::bumpCommentReplyCount(commentId, 1);
    CommentReplyWatchStore::markParticipating();
    if (CommentReplies::Handle thread = CommentReplies::existing(commentId))
        thread->append(reply);
    if (self)
        emit posted(fieldsOf(reply));
}

// Ends a failed post. The text and stars are left as they are, so the user can send them again.
void CommentComposerModel::fail(std::exception_ptr error)
{
    m_sending = false;
    try {
        std::rethrow_exception(error);
    } catch (const CommentRateLimitedException &) {
        // Started before setError, so that the one stateChanged it emits shows both the pause and
        // the message.
        m_cooldown.start(m_cooldownLength);
        setError(L10n::communityErrorTooManyComments());
    } catch (const CommentValidationException &e) {
        setError(e.message());
    } catch (const CommentNotFoundException &) {
        // For a reply, not found means the comment being answered no longer exists; for a comment
        // the general message is used.
        setError(m_kind == QLatin1String("reply") ? L10n::communityErrorCommentGone() : L10n::communityErrorGeneric());
    } catch (...) {
        setError(L10n::communityErrorGeneric());
    }
}
