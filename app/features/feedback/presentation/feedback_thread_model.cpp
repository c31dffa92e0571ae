/*
 * Runs one feedback conversation as a list model: the thread's record, its messages in time order
 * and the cursor to older ones. Setting the thread id drops the old record and messages and starts
 * load(); loadOlder() and sendText() then work on what it loaded. Changes to the messages go
 * through setMessages(), which looks for a small row change before it resorts to a reset and ends
 * with stateChanged(). Flags and record are therefore set before that call. Successful loads and
 * sends also pass the record to the user's list.
 */
#include "features/feedback/presentation/feedback_thread_model.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/feedback/presentation/feedback_sheet_model.h"
#include "features/feedback/presentation/my_feedback_model.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {
QString deviceId()
{
    return feedbackDeviceId(AppScope::instance().prefs());
}
} // namespace

// The context as indented JSON, two spaces a level (the JSON writer indents by four).
QString feedbackContextText(const QVariantMap &context)
{
    const QString indented =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(context)).toJson(QJsonDocument::Indented)).trimmed();
    QStringList lines = indented.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        // Only leading spaces are halved, so 8 become 4, and spaces inside values stay. JSON
        // escapes line breaks within strings, so each line here begins with real indentation.
        qsizetype spaces = 0;
        while (spaces < line.size() && line.at(spaces) == QLatin1Char(' '))
            ++spaces;
        line.remove(0, spaces / 2);
    }
    return lines.join(QLatin1Char('\n'));
}

QString feedbackLongTime(const QDateTime &time)
{
    // An invalid time gives an empty string.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

FeedbackThreadModel::FeedbackThreadModel(QObject *parent) : QAbstractListModel(parent)
{
    // The record's type is worded when read; the thread page stays in the stack while Settings changes the language.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this,
            &FeedbackThreadModel::stateChanged);
}

void FeedbackThreadModel::setThreadId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    m_record.reset();
    m_error = nullptr;
    m_refreshing = false;
    setMessages({});
    emit threadIdChanged();
    refresh();
}

void FeedbackThreadModel::refresh()
{
    if (m_id.isEmpty()) {
        emit refreshed();
        return;
    }
    // Dropping the Task does not stop the coroutine: QCoro lets it run to its end, and load()
    // catches what its requests throw.
    auto loading = load();
    Q_UNUSED(loading);
}

QCoro::Task<> FeedbackThreadModel::load()
{
    // When the page switches from thread A (generation 1) to B (generation 2) during A's load, A's
    // answer finds 1 != 2 and returns without a signal, leaving the page to B's load.
    const quint64 generation = ++m_generation;
    QPointer<FeedbackThreadModel> self(this);
    const QString id = m_id;
    if (m_record && !m_refreshing) {
        m_refreshing = true;
        emit stateChanged();
    } else if (!m_record && m_error) {
        // Trying again after a failed first load starts over: the page shows it loading.
        m_error = nullptr;
        emit stateChanged();
    }
    FeedbackRecord record;
    FeedbackMessagePage page;
    std::exception_ptr error;
    try {
        // Both answers are needed: if the messages fail, the record just fetched is not used
        // either.
        record = co_await feedbackService().getOne(id, deviceId());
        page = co_await feedbackService().listMessages(id, deviceId());
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    m_refreshing = false;
    if (error) {
        // Every load ends in its data or its error, a refresh too: the page shows the failure's view (not found,
        // signed out or the error) until a load succeeds. It is not made to load first, so the thread stays in
        // place while the refresh runs.
        m_error = error;
        emit stateChanged();
        emit refreshed();
        co_return;
    }
    m_record = FeedbackRecords::seen(record, std::nullopt, std::nullopt);
    m_error = nullptr;
    m_nextBefore = page.nextBefore;
    m_hasMore = page.nextBefore.has_value();
    m_loadingOlder = false;
    m_sending = false;
    setMessages(page.items);
    MyFeedbackModel::list().upsert(*m_record);
    emit refreshed();
}

void FeedbackThreadModel::loadOlder()
{
    if (!m_record || !m_hasMore || m_loadingOlder || !m_nextBefore)
        return;
    m_loadingOlder = true;
    emit stateChanged();
    [](QPointer<FeedbackThreadModel> self, QString id, QDateTime before) -> QCoro::Task<> {
        FeedbackMessagePage page;
        bool ok = true;
        try {
            page = co_await feedbackService().listMessages(id, deviceId(), before);
        } catch (...) {
            ok = false;
        }
        if (!self)
            co_return;
        self->m_loadingOlder = false;
        // A failure leaves the cursor and m_hasMore as they were, so the same page can be asked
        // for again.
        if (!ok) {
            emit self->stateChanged();
            co_return;
        }
        QSet<QString> held;
        for (const FeedbackMessage &m : std::as_const(self->m_messages))
            held.insert(m.id);
        QList<FeedbackMessage> older;
        for (const FeedbackMessage &m : page.items)
            if (!held.contains(m.id))
                older.append(m);
        self->m_nextBefore = page.nextBefore;
        self->m_hasMore = page.nextBefore.has_value();
        // The older rows go in front. With 30 held and 20 new ones, setMessages() finds the held
        // rows at offset 20 and inserts rows 0 to 19.
        self->setMessages(older + self->m_messages);
    }(this, m_id, *m_nextBefore);
}

// True means that sending has started, not that the message arrived. Empty or too long text gives
// a notice; a thread not yet loaded or a send still running is refused silently.
bool FeedbackThreadModel::send(const QString &text)
{
    const QString body = text.trimmed();
    if (body.isEmpty()) {
        emit notice(L10n::feedbackMessageEmptyError());
        return false;
    }
    if (body.size() > kMaxLength) {
        emit notice(L10n::feedbackErrorTooLong());
        return false;
    }
    if (!m_record || m_sending)
        return false;
    auto sending = sendText(body);
    Q_UNUSED(sending);
    return true;
}

QCoro::Task<> FeedbackThreadModel::sendText(QString text, bool quiet)
{
    QPointer<FeedbackThreadModel> self(this);
    const QString id = m_id;
    const QString before = m_record->status;
    // Copied for the case that the model is destroyed during the send and m_record goes with it.
    const FeedbackRecord shown = *m_record;
    FeedbackMessage local;
    // widenedAt() recognises rows still waiting for the service's id by this prefix, so the two
    // must change together.
    local.id = QStringLiteral("local-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    local.authorRole = QStringLiteral("user");
    local.body = text;
    local.createdAt = QDateTime::currentDateTimeUtc();
    local.pending = true;
    m_sending = true;
    setMessages(m_messages + QList<FeedbackMessage>{local});

    FeedbackMessage sent;
    std::exception_ptr error;
    try {
        sent = co_await feedbackService().sendMessage(id, text, deviceId());
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) {
        // The page has gone; the user's list still learns of the message.
        if (!error)
            MyFeedbackModel::list().upsert(FeedbackRecords::seen(shown, sent.createdAt, QStringLiteral("user")));
        co_return;
    }
    QList<FeedbackMessage> messages = m_messages;
    // The row is found by id, not by position: an older page put in front during the send would
    // have moved it.
    for (FeedbackMessage &m : messages) {
        if (m.id != local.id)
            continue;
        if (error) {
            m.pending = false;
            m.failed = true;
        } else {
            m = sent;
        }
    }
    m_sending = false;
    if (error) {
        setMessages(messages);
        // retry() sends quietly, so the row marked failed is the only sign of the failure.
        if (quiet)
            co_return;
        try {
            std::rethrow_exception(error);
        } catch (const FeedbackRateLimitedException &) {
            emit notice(L10n::feedbackMessageRateLimited());
        } catch (const FeedbackInvalidException &) {
            emit notice(L10n::feedbackErrorTooLong());
        } catch (const FeedbackNotFoundException &) {
            emit notice(L10n::feedbackNotFoundBody());
        } catch (...) {
            emit notice(L10n::feedbackErrorSendFailed());
        }
        co_return;
    }
    m_record = FeedbackRecords::seen(*m_record, sent.createdAt, QStringLiteral("user"));
    setMessages(messages);
    // A message may reopen a closed report on the service.
    if (before == QLatin1String("resolved") || before == QLatin1String("spam")) {
        std::optional<FeedbackRecord> fresh;
        // The message has been delivered by now, so a failed refetch is only logged and the held
        // record keeps its old status.
        try {
            fresh = co_await feedbackService().getOne(m_id, deviceId());
        } catch (...) {
            logLine(QStringLiteral("FeedbackThread"),
                    QStringLiteral("header refetch after send failed: ") + describeException(std::current_exception()));
        }
        if (!self)
            co_return;
        if (fresh) {
            m_record = FeedbackRecords::seen(*fresh, std::nullopt, std::nullopt);
            emit stateChanged();
            // A report that is still "resolved" after the message gives no notice; only a changed
            // status does.
            if (m_record->status != before)
                emit notice(L10n::feedbackReopenedNotice());
        }
    }
    MyFeedbackModel::list().upsert(*m_record);
}

void FeedbackThreadModel::retry(int row)
{
    if (row < 0 || row >= m_messages.size() || !m_messages.at(row).failed || m_sending)
        return;
    // The text is copied before discard() removes the row. sendText() then adds a row with a new
    // local id at the end, so a retried message moves below later ones.
    const QString body = m_messages.at(row).body;
    discard(row);
    auto sending = sendText(body, true);
    Q_UNUSED(sending);
}

void FeedbackThreadModel::discard(int row)
{
    if (row < 0 || row >= m_messages.size())
        return;
    QList<FeedbackMessage> messages = m_messages;
    messages.removeAt(row);
    setMessages(messages);
}

namespace {

// Where the shown messages sit inside `next` (older ones put in front, newer ones after, a row being sent
// replaced by the service's copy or marked failed), or -1 when `next` is not such a widening of `shown`.
qsizetype widenedAt(const QList<FeedbackMessage> &shown, const QList<FeedbackMessage> &next)
{
    // Offset 0 covers rows added at the end, the size difference rows added in front. From [a, b],
    // [a, b, c] gives 0 and [x, a, b] gives 1, while [x, a, b, c] and [a] give -1. An empty
    // `shown` fits at 0.
    for (const qsizetype offset : {qsizetype(0), next.size() - shown.size()}) {
        if (offset < 0 || offset + shown.size() > next.size())
            continue;
        bool same = true;
        // A local row matches whatever stands in its place, because the service's copy arrives
        // under another id.
        for (qsizetype i = 0; same && i < shown.size(); ++i)
            same = shown.at(i).id == next.at(offset + i).id || shown.at(i).id.startsWith(QLatin1String("local-"));
        if (same)
            return offset;
    }
    return -1;
}

} // namespace

void FeedbackThreadModel::setMessages(QList<FeedbackMessage> messages)
{
    // Rows change in place where they can: a reset would put the conversation back at its top under the reader.
    const qsizetype offset = widenedAt(m_messages, messages);
    if (offset >= 0) {
        const qsizetype kept = m_messages.size();
        // Front rows go in first, so the kept rows already sit at `offset` when they are
        // overwritten. With 3 rows shown and 5 given, offset 2 inserts rows 0 to 1 and updates 2
        // to 4; offset 0 updates 0 to 2 and inserts 3 to 4.
        if (offset > 0) {
            beginInsertRows({}, 0, int(offset - 1));
            m_messages = messages.mid(0, offset) + m_messages;
            endInsertRows();
        }
        for (qsizetype i = offset; i < offset + kept; ++i)
            m_messages[i] = messages.at(i);
        if (kept > 0)
            emit dataChanged(index(int(offset)), index(int(offset + kept - 1)));
        if (messages.size() > offset + kept) {
            beginInsertRows({}, int(offset + kept), int(messages.size() - 1));
            m_messages.append(messages.mid(offset + kept));
            endInsertRows();
        }
    } else if (messages.size() + 1 == m_messages.size()) {
        // One row taken out (a failed message discarded)?
        qsizetype gone = 0;
        // From [a, b, c] to [a, c], `gone` stops at 1 and c is compared with old row 2, so row 1
        // is removed. When the last row goes, `gone` reaches the new size and nothing is left to
        // compare.
        while (gone < messages.size() && messages.at(gone).id == m_messages.at(gone).id)
            ++gone;
        bool rest = true;
        for (qsizetype i = gone; rest && i < messages.size(); ++i)
            rest = messages.at(i).id == m_messages.at(i + 1).id;
        if (rest) {
            beginRemoveRows({}, int(gone), int(gone));
            m_messages = std::move(messages);
            endRemoveRows();
        } else {
            beginResetModel();
            m_messages = std::move(messages);
            endResetModel();
        }
    } else {
        beginResetModel();
        m_messages = std::move(messages);
        endResetModel();
    }
    emit stateChanged();
}

QString FeedbackThreadModel::status() const
{
    // The error outranks the record: after a failed refresh the failure is reported although the
    // record is still held.
    if (!m_error)
        return m_record ? QStringLiteral("ready") : QStringLiteral("loading");
    try {
        std::rethrow_exception(m_error);
    } catch (const FeedbackNotFoundException &) {
        return QStringLiteral("notFound");
    } catch (const FeedbackUnauthorizedError &) {
        return QStringLiteral("signedOut");
    } catch (...) {
        return QStringLiteral("error");
    }
}

QVariantMap FeedbackThreadModel::record() const
{
    if (!m_record)
        return {};
    const FeedbackRecord &r = *m_record;
    // Missing optional values become empty strings, while contextJson is left out when the context
    // is empty. The status card shows only while there is neither an admin reply nor a last
    // message time.
    QVariantMap m{{QStringLiteral("id"), r.id},
                  {QStringLiteral("typeLabel"), feedbackTypeLabel(r.type)},
                  {QStringLiteral("status"), r.status},
                  {QStringLiteral("message"), r.message},
                  {QStringLiteral("submitted"), feedbackLongTime(r.createdAt)},
                  {QStringLiteral("submittedAt"), feedbackLongTime(r.createdAt)},
                  {QStringLiteral("showStatusCard"), !FeedbackRecords::hasAdminReply(r) && !r.lastMessageAt},
                  {QStringLiteral("contact"), r.contact.value_or(QString())},
                  {QStringLiteral("appVersion"), r.appVersion.value_or(QString())},
                  {QStringLiteral("adminRespondedAt"), r.adminRespondedAt ? feedbackLongTime(*r.adminRespondedAt) : QString()},
                  {QStringLiteral("resolvedAt"), r.resolvedAt ? feedbackLongTime(*r.resolvedAt) : QString()}};
    if (!r.context.isEmpty())
        m.insert(QStringLiteral("contextJson"),
                 feedbackContextText(r.context));
    return m;
}

int FeedbackThreadModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariant FeedbackThreadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const FeedbackMessage &m = m_messages.at(index.row());
    switch (role) {
    case IdRole:
        return m.id;
    case AdminRole:
        return m.authorRole == QLatin1String("admin");
    case BodyRole:
        return m.body;
    case TimeRole:
        return feedbackLongTime(m.createdAt);
    case PendingRole:
        return m.pending;
    case FailedRole:
        return m.failed;
    default:
        return {};
    }
}

QHash<int, QByteArray> FeedbackThreadModel::roleNames() const
{
    // QML delegates bind to these strings, which differ from the enum names (AdminRole is
    // "fromTeam"), so a renamed string must be changed there too.
    return {{IdRole, "messageId"}, {AdminRole, "fromTeam"}, {BodyRole, "body"},
            {TimeRole, "timeLabel"}, {PendingRole, "pending"}, {FailedRole, "failed"}};
}

void FeedbackThreadModel::hideFromList()
{
    // Nothing happens before a load has succeeded, since the record is handed over along with the
    // id.
    if (m_record)
        MyFeedbackModel::hideWithUndo(m_id, m_record);
}
