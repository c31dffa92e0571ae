/*
 * Presents one shared CommentsList as rows, and holds the blocklist switchboard and the time and
 * date labels that go with it. A change of scope or of the live flag goes through rebind(), which
 * lets go of the old list, watches the new one and redraws. Signals from the list, the blocklist
 * hub and the account state end in redraw(), which filters the comments and tells the views what
 * changed. User actions go to the list or its repository in coroutines that check a QPointer
 * before touching the model again, and the outcome comes back through the list's own signal or as
 * a notice.
 */
#include "features/comments/presentation/comments_feed_model.h"

#include "features/auth/domain/account_state.h"
#include "features/comments/presentation/comment_blocklist.h"
#include "l10n/gen/keys/community.h"
#include "l10n/gen/keys/social.h"
#include "l10n/app_localizations.h"
#include "shared/utils/keyed_rows.h"

#include <QLocale>
#include <QPointer>

namespace {
// Returns a reference to the pointer itself, so install() can assign through it. Null until a
// blocklist is installed; the blocklist is not owned here.
CommentBlocklist *&installedBlocklist()
{
    static CommentBlocklist *installed = nullptr;
    return installed;
}
} // namespace

// A fixed object for listeners to connect to, whichever blocklist is installed and even before
// there is one. It also stands in as the blocklist while none is installed.
CommentBlocklist &CommentBlocklist::hub()
{
    static CommentBlocklist inert;
    return inert;
}

CommentBlocklist &CommentBlocklist::instance()
{
    return installedBlocklist() ? *installedBlocklist() : hub();
}

void CommentBlocklist::install(CommentBlocklist *blocklist)
{
    // Cut before the pointer is replaced, so a former blocklist that lives on no longer reaches
    // the listeners.
    if (installedBlocklist())
        installedBlocklist()->disconnect(&hub());
    installedBlocklist() = blocklist;
    if (blocklist)
        connect(blocklist, &CommentBlocklist::changed, &hub(), &CommentBlocklist::changed);
    // The answers of instance() may differ from now on, so listeners filter again without waiting
    // for the new blocklist's first change. This also covers installing null, which goes back to
    // the hub.
    emit hub().changed();
}

QString communityTimeLabel(const QDateTime &then, const QDateTime &now)
{
    // A time ahead of now, as from a clock that runs differently, counts as 0 seconds and reads
    // "just now".
    const qint64 s = std::max<qint64>(0, then.secsTo(now));
    // Whole units, rounded down: 7199 seconds give 119 minutes and 1 hour, so the label is "1h
    // ago".
    const qint64 minutes = s / 60, hours = s / 3600, days = s / 86400;
    if (s < 60)
        return QStringLiteral("just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    // Months are counted as 30 days and years as 365: 29 days read "4w ago", 30 days "1mo ago" and
    // 364 days "12mo ago".
    if (days < 30)
        return QStringLiteral("%1w ago").arg(days / 7);
    if (days < 365)
        return QStringLiteral("%1mo ago").arg(days / 30);
    return QStringLiteral("%1y ago").arg(days / 365);
}

CommentsFeedModel::CommentsFeedModel(QObject *parent) : QAbstractListModel(parent)
{
    connect(&CommentBlocklist::hub(), &CommentBlocklist::changed, this, &CommentsFeedModel::redraw);
    // The delete right in each row follows the admin flag, so the rows are drawn again along with
    // the property.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] {
        emit adminChanged();
        redraw();
    });
}

bool CommentsFeedModel::isAdmin() const
{
    return AccountStateSource::instance().current().isAdmin;
}

// The scope setters rebind one by one. Setting a key and then a chapter index on a fresh model
// watches the whole novel first and the chapter after it.
void CommentsFeedModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    emit scopeChanged();
    rebind();
}

void CommentsFeedModel::setChapterIndex(int index)
{
    if (index == m_chapterIndex)
        return;
    m_chapterIndex = index;
    emit scopeChanged();
    rebind();
}

void CommentsFeedModel::setGlobal(bool global)
{
    if (global == m_global)
        return;
    m_global = global;
    emit scopeChanged();
    rebind();
}

void CommentsFeedModel::setLive(bool live)
{
    if (live == m_liveWanted)
        return;
    m_liveWanted = live;
    emit liveChanged();
    rebind();
}

void CommentsFeedModel::setLimit(int limit)
{
    if (limit == m_limit)
        return;
    // The number of rows shown changes with it: the views are told by a reset.
    beginResetModel();
    // rowCount() reads the limit, so it may change only between the begin and the end of the
    // reset.
    m_limit = limit;
    endResetModel();
    redraw();
}

void CommentsFeedModel::rebind()
{
    // Other holders may keep the old list alive, and its later changes must not redraw this model.
    if (m_list)
        m_list->disconnect(this);
    // Dropping the live handle ends the realtime updates it started. It holds the list too, so the
    // list can go only after both handles are released.
    m_live.reset();
    m_list.reset();
    if (m_global || !m_novelKey.isEmpty()) {
        // Global wins over a novel key that is still set, and the chapter index is then left out
        // as well. A negative index means the whole novel.
        const std::optional<QString> key = m_global ? std::nullopt : std::optional<QString>(m_novelKey);
        const std::optional<qint64> index =
            !m_global && m_chapterIndex >= 0 ? std::optional<qint64>(m_chapterIndex) : std::nullopt;
        m_list = CommentsList::watch(key, index);
        // Finds the list watched just above in the registry, so the live handle and m_list share
        // one object and one first load.
        if (m_liveWanted)
            m_live = CommentsList::watchLive(key, index);
        connect(m_list.get(), &CommentsList::changed, this, &CommentsFeedModel::redraw);
    }
    // The list started loading inside watch(), before the connection above existed, and a list
    // held by others may already be complete. Reading it now catches both cases.
    redraw();
}

QList<Comment> CommentsFeedModel::shown() const
{
    QList<Comment> out;
    if (!m_list || !m_list->state())
        return out;
    const CommentBlocklist &blocklist = CommentBlocklist::instance();
    for (const Comment &c : m_list->state()->items) {
        // Comments without a user id cannot be matched with a blocked author and stay in.
        if (c.userId.isEmpty() || !blocklist.isBlocked(c.userId))
            out.append(c);
    }
    return out;
}

int CommentsFeedModel::held() const
{
    return m_list && m_list->state() ? int(m_list->state()->items.size()) : m_lastHeld;
}

QString CommentsFeedModel::mastheadDate() const
{
    return communityMastheadDate(QDate::currentDate(), AppLocalizations::of().localeName());
}

QString communityMastheadDate(const QDate &date, const QString &language)
{
    // The language picks the month's name; the upper casing by QString is the same for every
    // language.
    return QLocale(language).toString(date, QStringLiteral("MMM d, yyyy")).toUpper();
}

void CommentsFeedModel::redraw()
{
    // Noted while there is a state, so held() can still answer after a reload or a failure has
    // dropped it.
    if (m_list && m_list->state())
        m_lastHeld = int(m_list->state()->items.size());
    QList<Comment> next = shown();
    // A comment that changed, came or went is drawn as such: the other tiles stay as they are (an open thread stays
    // open). A list cut to its first few rows is simply drawn again.
    const KeyedRowEdits edits{
        [this](int first, int last) { beginRemoveRows({}, first, last); }, [this] { endRemoveRows(); },
        [this](int first, int last) { beginInsertRows({}, first, last); }, [this] { endInsertRows(); },
        [this](int row) {
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        }};
    // No two comments count as equal, so a row that stays is announced as changed too. Its time
    // label and delete right can differ although the comment itself is the same.
    const auto changedAlways = [](const Comment &, const Comment &) { return false; };
    // Under a limit the single edits would not fit rowCount(): with a limit of 3 and 10 comments,
    // an insert at row 8 would announce a row the views do not have. Such a list, or one the keyed
    // edits could not handle, is reset as a whole.
    if (m_limit > 0 || !applyKeyedRows(m_rows, next, [](const Comment &c) { return c.id; }, changedAlways, edits)) {
        beginResetModel();
        m_rows = std::move(next);
        endResetModel();
    }
    emit stateChanged();
}

int CommentsFeedModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    const int n = int(m_rows.size());
    // m_rows keeps the comments beyond the limit, for total(). With a limit of 3, 10 comments give
    // 3 rows and 2 give 2; a limit of 0 or less cuts nothing.
    return m_limit > 0 ? std::min(n, m_limit) : n;
}

QVariant CommentsFeedModel::data(const QModelIndex &index, int role) const
{
    // Checked against rowCount() and not m_rows.size(), so rows cut off by the limit give no data.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Comment &c = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return c.id;
    case BodyRole:
        return c.comment.value_or(QString());
    case RatingRole:
        return c.rating ? QVariant(int(*c.rating)) : QVariant(0);
    case NicknameRole:
        return c.nickname;
    case AvatarRole:
        return c.avatarEmoji;
    case NovelKeyRole:
        return c.novelKey;
    case NovelTitleRole:
        return c.novelTitle.value_or(QString());
    case ChapterIndexRole:
        return int(c.chapterIndex);
    case TimeRole:
        return communityTimeLabel(c.createdAt.utc, m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc());
    case MineRole:
        return c.mine;
    case ReplyCountRole:
        // A missing count reads as 0 here; ThreadRole tells it apart from a real 0.
        return int(c.replyCount.value_or(0));
    case ThreadRole:
        return c.replyCount.has_value();
    case UserIdRole:
        return c.userId;
    case ReactionsRole:
        return reactionChips(c.reactions, c.myReactions);
    case CanDeleteRole:
        return c.mine || isAdmin();
    case CoverRole:
        return c.coverUrl.value_or(QString());
    case AuthorRole:
        return authorLookMap(c.authorRank, c.authorLevel, c.authorTitle, c.authorEffect, c.authorFrame, c.authorAvatar);
    default:
        return {};
    }
}

QHash<int, QByteArray> CommentsFeedModel::roleNames() const
{
    return {{IdRole, "commentId"},      {BodyRole, "body"},           {RatingRole, "rating"},
            {NicknameRole, "nickname"}, {AvatarRole, "avatarEmoji"},  {NovelKeyRole, "novelKey"},
            {NovelTitleRole, "novelTitle"}, {ChapterIndexRole, "chapterIndex"}, {TimeRole, "timeLabel"},
            {MineRole, "mine"},         {ReplyCountRole, "replyCount"}, {ThreadRole, "hasThread"},
            {UserIdRole, "authorId"},   {ReactionsRole, "reactions"},  {CanDeleteRole, "canDelete"},
            {AuthorRole, "author"},     {CoverRole, "coverUrl"}};
}

QString CommentsFeedModel::status() const
{
    if (!m_list)
        return QStringLiteral("idle");
    // An error with comments still held does not hide them: the status stays "ready" until the
    // state is dropped.
    if (m_list->error() && !m_list->state())
        return QStringLiteral("error");
    return m_list->state() ? QStringLiteral("ready") : QStringLiteral("loading");
}

bool CommentsFeedModel::hasMore() const
{
    return m_list && m_list->state() && m_list->state()->hasMore;
}

bool CommentsFeedModel::loadingMore() const
{
    return m_list && m_list->state() && m_list->state()->loadingMore;
}

void CommentsFeedModel::retry()
{
    if (!m_list)
        return;
    // reload() drops the state first, so the rows empty and the status goes back to "loading"
    // until the page arrives. The task runs on by itself.
    auto reloading = m_list->reload();
    Q_UNUSED(reloading);
}

void CommentsFeedModel::refresh()
{
    // One already under way answers this pull too when it ends.
    if (m_refreshing)
        return;
    if (!m_list) {
        // The view that pulled waits for this signal, so it is sent even with nothing to load.
        emit refreshed();
        return;
    }
    m_refreshing = true;
    emit refreshingChanged();
    [](QPointer<CommentsFeedModel> self, CommentsList::Handle list) -> QCoro::Task<> {
        // A failed page is stored as the list's error and not thrown, so the lines after the wait
        // are reached and the flag is lowered either way.
        auto refreshing = list->refreshInPlace();
        co_await refreshing;
        if (!self)
            co_return;
        self->m_refreshing = false;
        emit self->refreshingChanged();
        emit self->refreshed();
    }(this, m_list);
}

void CommentsFeedModel::loadMore()
{
    if (!m_list)
        return;
    // A failed older page keeps what is shown; the next scroll tries again.
    [](CommentsList::Handle list) -> QCoro::Task<> {
        try {
            co_await list->loadMore();
        } catch (...) {
        }
    }(m_list);
}

void CommentsFeedModel::deleteComment(int row)
{
    // Checked against m_rows and not the limited row count, so deleteCommentById() can also delete
    // a comment that the limit hides.
    if (!m_list || row < 0 || row >= m_rows.size())
        return;
    [](QPointer<CommentsFeedModel> self, CommentsList::Handle list, Comment comment) -> QCoro::Task<> {
        // Redraws this model through the list's signal and so changes m_rows, which is why the
        // comment was copied into the coroutine first.
        list->removeById(comment.id);
        try {
            co_await CommentsList::repository().remove(comment.id);
        } catch (const CommentForbiddenException &) {
            // Gone from the screen: the comment stays removed and nothing is said.
            if (!self)
                co_return;
            emit self->notice(L10n::communityErrorNotAllowed());
            // The service still has the comment, so the list is read afresh, which also brings it
            // back in its proper place.
            auto reloading = list->reload();
            Q_UNUSED(reloading);
        } catch (...) {
            if (!self)
                co_return;
            emit self->notice(L10n::communityErrorDeleteComment());
            // Back at the top, not in its old row. prepend() does nothing if a load made meanwhile
            // has already brought the comment back.
            list->prepend(comment);
        }
    }(this, m_list, m_rows.at(row));
}

void CommentsFeedModel::deleteCommentById(const QString &id)
{
    // Looked up by id at the moment of the call, since live inserts shift the row numbers. An
    // unknown id falls out of the loop without effect.
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).id == id)
            return deleteComment(row);
}

QString CommentsFeedModel::commentIdAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).id : QString();
}

void CommentsFeedModel::toggleReaction(int row, const QString &emoji)
{
    if (row < 0 || row >= m_rows.size() || emoji.isEmpty())
        return;
    [](QPointer<CommentsFeedModel> self, Comment comment, QString emoji) -> QCoro::Task<> {
        try {
            // Patches the loaded lists that hold this comment, not just this one, so no list
            // handle is needed. On failure it has already put the reactions back before it throws,
            // which leaves only the message to choose here.
            co_await CommentsList::toggleCommentReaction(CommentsList::repository(), comment, emoji);
        } catch (const CommentRateLimitedException &) {
            if (self)
                emit self->notice(L10n::socialToastReactionRateLimited());
        } catch (const CommentNotFoundException &) {
            if (self)
                emit self->notice(L10n::communityErrorCommentGone());
        } catch (...) {
            if (self)
                emit self->notice(L10n::socialToastReactErrorGeneric());
        }
    }(this, m_rows.at(row), emoji);
}

QString CommentsFeedModel::readerPath(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Comment &c = m_rows.at(row);
    return QStringLiteral("/novel/") + CommentsRepository::segment(c.novelKey) + QStringLiteral("/reader/") +
           QString::number(c.chapterIndex);
}

QList<QPair<QString, QUrl>> commentsScreens()
{
    return {{QStringLiteral("NovelCommentsScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Comments/NovelCommentsScreen.qml"))},
            {QStringLiteral("CommunityFeedScreen"), QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Comments/CommunityFeedScreen.qml"))}};
}
