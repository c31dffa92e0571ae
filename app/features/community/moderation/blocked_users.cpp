/*
 * Keeps the user's blocklist in order of blocking and sends reports about community content.
 * BlockedUsers loads its list once when it is made, answers from memory, and after a change
 * signals and writes the whole list back through BlockedUsersStore as one JSON object of id to
 * nickname. Reports take a separate path: ReportSender admits one at a time, passes it to
 * ReportsRepository and ends with sent or failed.
 */
#include "features/community/moderation/blocked_users.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/dio_client.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace {

// The members of a JSON object in the order they are written (QJsonObject sorts its keys, and the blocklist's
// order is the order of blocking). None when the text is not one JSON object.
std::optional<QList<QPair<QString, QJsonValue>>> orderedMembers(const QByteArray &text)
{
    // The Qt parser checks the text first, because the scan below relies on valid JSON and has no
    // error handling of its own.
    if (!QJsonDocument::fromJson(text).isObject())
        return std::nullopt;
    QList<QPair<QString, QJsonValue>> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
            ++i;
    };
    // The end of the JSON value starting at i (the text is known to be valid).
    auto valueEnd = [&](qsizetype at) {
        // Counts open brackets outside strings, so {"x":[1,2]} ends where the depth is back at 0.
        // A bare number or word ends at the comma or closing bracket after it.
        int depth = 0;
        bool inString = false;
        for (qsizetype k = at; k < n; ++k) {
            const char c = text[k];
            if (inString) {
                // Skips the escaped character, so that \" does not end the string.
                if (c == '\\')
                    ++k;
                else if (c == '"') {
                    inString = false;
                    if (depth == 0)
                        return k + 1;
                }
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == '{' || c == '[')
                ++depth;
            else if (c == '}' || c == ']') {
                // This bracket closes the object around the value, so it is left for the caller to
                // see.
                if (depth == 0)
                    return k;
                if (--depth == 0)
                    return k + 1;
            } else if (depth == 0 && c == ',')
                return k;
        }
        return n;
    };
    auto decode = [&](qsizetype from, qsizetype to) {
        // Wrapped in an array because a JSON document has an array or object at its top; Qt then
        // resolves the escapes.
        return QJsonDocument::fromJson("[" + text.mid(from, to - from) + "]").array().at(0);
    };
    skipSpace();
    ++i; // '{'
    for (;;) {
        skipSpace();
        if (i >= n || text[i] == '}')
            break;
        const qsizetype keyEnd = valueEnd(i);
        const QString key = decode(i, keyEnd).toString();
        i = keyEnd;
        skipSpace();
        ++i; // ':'
        skipSpace();
        const qsizetype end = valueEnd(i);
        const QJsonValue value = decode(i, end);
        i = end;
        bool replaced = false;
        // A repeated key keeps its first place with its last value: a:x, b:y, a:z gives a:z, b:y.
        for (auto &member : out) {
            if (member.first == key) {
                member.second = value;
                replaced = true;
            }
        }
        if (!replaced)
            out.append({key, value});
        skipSpace();
        if (i < n && text[i] == ',')
            ++i;
    }
    return out;
}

} // namespace

// A missing, empty or unreadable preference gives an empty list, and members whose value is not a
// string are left out.
BlockedUsersStore::Entries BlockedUsersStore::load() const
{
    const QString text = m_prefs.getString(QLatin1String(kKey)).value_or(QString());
    Entries out;
    if (text.isEmpty())
        return out;
    const auto members = orderedMembers(text.toUtf8());
    if (!members)
        return out;
    for (const auto &[id, value] : *members) {
        if (value.isString())
            out.append({id, value.toString()});
    }
    return out;
}

void BlockedUsersStore::save(const Entries &entries)
{
    // Written by hand so the order of blocking survives; each key and value is encoded by the JSON writer.
    auto encoded = [](const QString &value) {
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2); // the one string between [ and ]
    };
    // An empty list is written as {}, which loads as empty again.
    QByteArray text = "{";
    for (const auto &[id, nickname] : entries) {
        // More than the opening brace means a member is already there, so a comma is due.
        if (text.size() > 1)
            text += ',';
        text += encoded(id) + ':' + encoded(nickname);
    }
    text += '}';
    m_prefs.setString(QLatin1String(kKey), QString::fromUtf8(text));
}

std::unique_ptr<BlockedUsers> BlockedUsers::create(AppScope &scope)
{
    return std::unique_ptr<BlockedUsers>(new BlockedUsers(scope.prefs()));
}

BlockedUsers &BlockedUsers::instance()
{
    return AppScope::instance().get<BlockedUsers>();
}

BlockedUsers *BlockedUsers::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<BlockedUsers>();
}

// Members are initialised in the order of their declaration, so m_store must be declared before
// m_entries, which is loaded through it.
BlockedUsers::BlockedUsers(PreferenceStore &prefs) : m_store(prefs), m_entries(m_store.load()) {}

bool BlockedUsers::isBlocked(const QString &userId) const
{
    // block refuses an empty id, but stored text could hold an empty key, so the lookup rules it
    // out as well.
    if (userId.isEmpty())
        return false;
    for (const auto &entry : m_entries) {
        if (entry.first == userId)
            return true;
    }
    return false;
}

// Blocking somebody again updates the nickname and keeps the place in the order; only a new id
// goes to the end.
void BlockedUsers::block(const QString &userId, const QString &nickname)
{
    if (userId.isEmpty())
        return;
    bool found = false;
    for (auto &entry : m_entries) {
        if (entry.first == userId) {
            entry.second = nickname;
            found = true;
        }
    }
    if (!found)
        m_entries.append({userId, nickname});
    emit changed();
    m_store.save(m_entries);
}

void BlockedUsers::unblock(const QString &userId)
{
    const auto before = m_entries.size();
    m_entries.removeIf([&](const auto &entry) { return entry.first == userId; });
    // An unchanged size means the id was not blocked, so there is no signal and no write.
    if (m_entries.size() == before)
        return;
    emit changed();
    m_store.save(m_entries);
}

QVariantList BlockedUsers::entriesList() const
{
    QVariantList out;
    for (const auto &[id, nickname] : m_entries)
        out.append(QVariantMap{{QStringLiteral("userId"), id}, {QStringLiteral("nickname"), nickname}});
    return out;
}

QString reportTargetWire(ReportTarget target)
{
    switch (target) {
    case ReportTarget::Comment: return QStringLiteral("comment");
    case ReportTarget::CommentReply: return QStringLiteral("comment_reply");
    case ReportTarget::Post: return QStringLiteral("post");
    case ReportTarget::Reply: return QStringLiteral("reply");
    case ReportTarget::Circle: return QStringLiteral("circle");
    case ReportTarget::LampLine: return QStringLiteral("lamp_line");
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new target lacks its string.
    return QString();
}

// Each pair is the value sent to the service and the key of its label, in the order that
// ReportSender::reasons passes on.
QList<QPair<QString, QString>> reportReasons()
{
    return {{QStringLiteral("spam"), QStringLiteral("communityReportReasonSpam")},
            {QStringLiteral("harassment"), QStringLiteral("communityReportReasonHarassment")},
            {QStringLiteral("spoiler"), QStringLiteral("communityReportReasonSpoiler")},
            {QStringLiteral("sexual"), QStringLiteral("communityReportReasonSexual")},
            {QStringLiteral("child_safety"), QStringLiteral("communityReportReasonChild")},
            {QStringLiteral("other"), QStringLiteral("communityReportReasonOther")}};
}

QJsonObject ReportsRepository::reportBody(const QString &note, const QString &reason, const QString &targetType,
                                          const QString &targetId)
{
    QJsonObject body{{QStringLiteral("target_type"), targetType},
                     {QStringLiteral("target_id"), targetId},
                     {QStringLiteral("reason"), reason}};
    // A note of spaces only is left out of the body, and "  hi " is sent as "hi".
    if (!note.trimmed().isEmpty())
        body.insert(QStringLiteral("note"), note.trimmed());
    return body;
}

// The strings come by value because the coroutine outlives the call. A failed request throws
// through the await to the caller.
QCoro::Task<void> ReportsRepository::report(QString note, QString reason, QString targetType, QString targetId)
{
    auto request = DioClient::instance().dio().post(QStringLiteral("/reports"), reportBody(note, reason, targetType, targetId));
    co_await request;
}

QVariantList ReportSender::reasons() const
{
    QVariantList out;
    for (const auto &[wire, key] : reportReasons())
        out.append(QVariantMap{{QStringLiteral("wire"), wire}, {QStringLiteral("labelKey"), key}});
    return out;
}

void ReportSender::send(const QString &note, const QString &reason, const QString &targetType, const QString &targetId)
{
    // A second call during a running report, or one without a reason, is dropped without any
    // signal.
    if (m_sending || reason.isEmpty())
        return;
    // Set before run, which starts at once and clears the flag itself when it ends.
    m_sending = true;
    emit sendingChanged();
    run(note, reason, targetType, targetId);
}

QCoro::Task<void> ReportSender::run(QString note, QString reason, QString targetType, QString targetId)
{
    QPointer<ReportSender> self(this);
    bool ok = true;
    try {
        auto pending = AppScope::instance().get<ReportsRepository>().report(note, reason, targetType, targetId);
        co_await pending;
    } catch (const std::exception &e) {
        ok = false;
        logLine(QStringLiteral("Community"), QStringLiteral("report failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // If the sender is destroyed during the wait, the request still runs to its end and a failure
    // is logged, but nobody is told.
    if (!self)
        co_return;
    // Cleared before sent or failed goes out, so a handler of those can call send again.
    m_sending = false;
    emit sendingChanged();
    if (ok)
        emit sent();
    else
        emit failed();
}
