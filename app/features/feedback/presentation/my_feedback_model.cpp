/*
 * Presents one shared list of feedback threads as rows for QML. Each model copies the list's items
 * into m_rows in rebuild, which runs at construction, when the list signals a change and when the
 * language changes, while status and hasMore read the list directly. Actions go the other way:
 * they start a coroutine on the list and return without waiting for it. The coroutines hold the
 * list by raw pointer, so it has to outlive them.
 */
#include "features/feedback/presentation/my_feedback_model.h"

#include "core/state/app_scope.h"
#include "features/feedback/presentation/feedback_sheet_model.h"
#include "features/notifications/presentation/notification_feed.h"
#include "l10n/gen/keys/feedback.h"
#include "shared/components/app_notices.h"
#include "l10n/localizations.h"

#include <QPointer>

namespace {
// Returned by reference so that useForTests can assign through it; null selects the shared list.
MyFeedbackList *&testList()
{
    static MyFeedbackList *list = nullptr;
    return list;
}

// The first load, once per run: the list is shared by every screen and kept.
void loadOnce(MyFeedbackList &list)
{
    // The loading check keeps a second model from starting another load beside the first. A stored
    // error also stops it, so a page opened after a failure shows that error until refresh is
    // called.
    if (list.state() || list.loading() || list.error())
        return;
    [](MyFeedbackList *list) -> QCoro::Task<> {
        try {
            co_await list->refresh();
        } catch (...) {
        }
    }(&list);
}
} // namespace

MyFeedbackList &MyFeedbackModel::list()
{
    if (testList())
        return *testList();
    // Never deleted, so the raw pointers in coroutines and undo actions stay valid. The first call
    // builds it, so the app scope's preferences must be ready by then.
    static MyFeedbackList *shared = new MyFeedbackList(feedbackService(), AppScope::instance().prefs());
    return *shared;
}

void MyFeedbackModel::useForTests(MyFeedbackList *list)
{
    testList() = list;
}

MyFeedbackModel::MyFeedbackModel(QObject *parent) : QAbstractListModel(parent)
{
    // The rows' words ("2 h ago") are the language's own.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &MyFeedbackModel::rebuild);
    // The connection is to the list in use now. A test has to call useForTests before making the
    // model, or changes of its list will not reach rebuild.
    connect(&list(), &MyFeedbackList::changed, this, &MyFeedbackModel::rebuild);
    // Comes after the connections, because the load starts running inside this call and may signal
    // a change before it returns.
    loadOnce(list());
    rebuild();
}

void MyFeedbackModel::rebuild()
{
    beginResetModel();
    // Before the first successful load there is no state and the model is empty. stateChanged
    // follows the end of the reset, so its handlers already see the new rows.
    m_rows = list().state() ? list().state()->items : QList<FeedbackRecord>();
    endResetModel();
    emit stateChanged();
}

QString MyFeedbackModel::status() const
{
    const MyFeedbackList &l = list();
    // State is tested before the error, so an error that occurs while rows are loaded does not
    // take them off the page. With neither, the status is "loading", even if no load has begun.
    if (l.state())
        return QStringLiteral("ready");
    if (!l.error())
        return QStringLiteral("loading");
    try {
        // An exception_ptr cannot be asked for its type, so it is rethrown here just to be sorted
        // by the handlers.
        std::rethrow_exception(l.error());
    } catch (const FeedbackUnauthorizedError &) {
        return QStringLiteral("signedOut");
    } catch (...) {
        return QStringLiteral("error");
    }
}

bool MyFeedbackModel::hasMore() const
{
    const MyFeedbackList &l = list();
    return l.state() && l.state()->hasMore;
}

int MyFeedbackModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MyFeedbackModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FeedbackRecord &r = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return r.id;
    case TypeLabelRole:
        return feedbackTypeLabel(r.type);
    case StatusRole:
        return r.status;
    case MessageRole:
        return r.message;
    case TimeRole:
        return feedbackListTime(FeedbackRecords::activityTime(r), m_now.isValid() ? m_now : QDateTime::currentDateTime());
    case UnreadRole:
        return r.userUnread;
    case HintRole:
        return feedbackThreadHint(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> MyFeedbackModel::roleNames() const
{
    return {{IdRole, "feedbackId"}, {TypeLabelRole, "typeLabel"}, {StatusRole, "status"}, {MessageRole, "message"},
            {TimeRole, "timeLabel"},  {UnreadRole, "unread"},        {HintRole, "hint"}};
}

void MyFeedbackModel::refresh()
{
    // The page may be gone before the awaits end, hence the QPointer. The two steps have separate
    // try blocks, so a failed refresh still polls and the signal is sent either way.
    [](QPointer<MyFeedbackModel> self, MyFeedbackList *list) -> QCoro::Task<> {
        try {
            co_await list->refresh();
        } catch (...) {
        }
        // The notices about the threads follow what the list shows.
        try {
            co_await NotificationFeed::instance().feedbackWatcher().poll(true);
        } catch (...) {
        }
        if (self)
            emit self->refreshed();
    }(this, &list());
}

void MyFeedbackModel::loadMore()
{
    [](MyFeedbackList *list) -> QCoro::Task<> {
        try {
            co_await list->loadMore();
        } catch (...) {
        }
    }(&list());
}

void MyFeedbackModel::remove(int row)
{
    if (row >= 0 && row < m_rows.size())
        removeById(m_rows.at(row).id);
}

void MyFeedbackModel::removeById(const QString &id)
{
    // The undo needs the whole record, so it is copied before the thread is hidden. An id the list
    // does not hold leaves it empty, and the notice then has no undo.
    std::optional<FeedbackRecord> record;
    if (list().state()) {
        for (const FeedbackRecord &r : list().state()->items)
            if (r.id == id)
                record = r;
    }
    hideWithUndo(id, record);
}

void MyFeedbackModel::hideWithUndo(const QString &id, std::optional<FeedbackRecord> record)
{
    // The id is taken by value: when it comes from remove it refers into m_rows, which a rebuild
    // replaces while this coroutine is still running.
    [](MyFeedbackList *list, QString id, std::optional<FeedbackRecord> record) -> QCoro::Task<> {
        co_await list->hide(id);
        // An undo notice from an earlier removal can still be up, as it is given 24 hours; it is
        // taken down before the new one is shown.
        AppNotices::instance().hideCurrent();
        if (!record) {
            AppNotices::instance().showText(L10n::feedbackRemovedSnack());
            co_return;
        }
        // Stays until the user acts on it.
        AppNotices::instance().show(L10n::feedbackRemovedSnack(), L10n::feedbackRemoveUndo(), std::chrono::hours(24),
                                    [list, r = *record] {
                                        // The task goes on after its handle is dropped; nothing
                                        // waits for it.
                                        auto unhiding = list->unhide(r);
                                        Q_UNUSED(unhiding);
                                    });
    }(&list(), id, record);
}

QString feedbackListTime(const QDateTime &then, const QDateTime &now)
{
    const QDateTime local = then.toLocalTime();
    // A time ahead of this device's clock gives a negative difference, which is raised to 0 and
    // reads as just now. The divisions below round down: 5400 seconds is 1 hour, and exactly 7
    // days already shows the date.
    const qint64 s = std::max<qint64>(0, local.secsTo(now));
    if (s < 60)
        return L10n::feedbackTimeJustNow();
    if (s < 3600)
        return L10n::feedbackTimeMinutesAgo(s / 60);
    if (s < 86400)
        return L10n::feedbackTimeHoursAgo(s / 3600);
    if (s < 7 * 86400)
        return L10n::feedbackTimeDaysAgo(s / 86400);
    return QStringLiteral("%1-%2-%3")
        .arg(local.date().year())
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'));
}

QString feedbackThreadHint(const FeedbackRecord &record)
{
    if (record.userUnread)
        return QStringLiteral("unread");
    if (record.lastMessageRole == QLatin1String("user"))
        return QStringLiteral("awaiting");
    if (record.lastMessageRole == QLatin1String("admin"))
        return QStringLiteral("reply");
    // A record without a last role falls back to looking for an admin reply. A role that is
    // neither "user" nor "admin" gives no hint.
    if (!record.lastMessageRole && FeedbackRecords::hasAdminReply(record))
        return QStringLiteral("reply");
    return {};
}
