#pragma once

#include "features/notifications/data/feedback_source.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QVariantMap>

class PreferenceStore;

// One message of a feedback thread.
struct FeedbackMessage {
    QString id;
    QString authorRole = QStringLiteral("user"); // "admin" or "user"
    QString authorLabel;
    QString body;
    QDateTime createdAt;
    bool pending = false; // the user's message still being sent
    bool failed = false;  // the user's message whose sending failed
};

struct FeedbackPage {
    QList<FeedbackRecord> items;
    std::optional<QDateTime> nextBefore; // none: no older page
};

struct FeedbackMessagePage {
    QList<FeedbackMessage> items; // chronological
    std::optional<QDateTime> nextBefore;
};

struct FeedbackSubmissionResult {
    QString id;
    bool deduped = false; // the service already held this submission and answered with its thread
};

// Strict readers of the feedback answers: a thread without a text id, or a member of the wrong JSON type, throws
// JsonTypeError and fails the whole page. Dates never fail: what does not parse is none (a creation time: now).
namespace FeedbackRecords {
FeedbackRecord recordFromJson(const QJsonObject &o);
FeedbackMessage messageFromJson(const QJsonObject &o);
FeedbackPage pageFromJson(const QJsonObject &o);
FeedbackMessagePage messagePageFromJson(const QJsonObject &o);
FeedbackSubmissionResult submissionFromJson(const QJsonObject &o);
// The latest message, else the maker's answer, else the submission.
QDateTime activityTime(const FeedbackRecord &r);
bool hasAdminReply(const FeedbackRecord &r);
// The record as seen: the given last message fields replaced, unread cleared.
FeedbackRecord seen(FeedbackRecord r, std::optional<QDateTime> lastMessageAt, std::optional<QString> lastMessageRole);
// A cursor as the service reads it: UTC, milliseconds, "Z".
QString cursorText(const QDateTime &t);
} // namespace FeedbackRecords

class FeedbackNotFoundException : public std::runtime_error
{
public:
    FeedbackNotFoundException() : std::runtime_error("feedback: not found") {}
};
class FeedbackInvalidException : public std::runtime_error
{
public:
    FeedbackInvalidException() : std::runtime_error("feedback: message refused") {}
};
class FeedbackRateLimitedException : public std::runtime_error
{
public:
    FeedbackRateLimitedException() : std::runtime_error("feedback: too many") {}
};

// The maker's feedback threads over the shared API client. A 401 is FeedbackUnauthorizedError (the list: nobody
// signed in); statuses not listed per call reach the caller as the client's own error.
class FeedbackRepository
{
public:
    virtual ~FeedbackRepository() = default;
    // `type` is a wire name; the message goes as given (the caller trims and checks it).
    virtual QCoro::Task<FeedbackSubmissionResult> submit(QString contact, QVariantMap context, QString deviceId, QString message,
                                                         QString type);
    virtual QCoro::Task<FeedbackPage> listMine(int limit, std::optional<QDateTime> before = std::nullopt);
    virtual QCoro::Task<FeedbackRecord> getOne(QString id, QString deviceId);
    virtual QCoro::Task<FeedbackMessagePage> listMessages(QString id, QString deviceId, std::optional<QDateTime> before = std::nullopt);
    virtual QCoro::Task<FeedbackMessage> sendMessage(QString id, QString body, QString deviceId);

    static QJsonObject submitBody(const QString &contact, const QVariantMap &context, const QString &deviceId,
                                  const QString &message, const QString &type);
    // The release version every submission carries.
    static QString appVersion();
};

// A most-recent-first list of thread ids in one preference, without duplicates and capped: the threads sent from
// this installation ("feedback_local_ids_v1", 30) and the threads the user removed ("feedback_hidden_ids_v1", 200).
class FeedbackIdsStore
{
public:
    FeedbackIdsStore(PreferenceStore &prefs, QString key, int cap) : m_prefs(prefs), m_key(std::move(key)), m_cap(cap) {}
    static FeedbackIdsStore localIds(PreferenceStore &prefs);
    static FeedbackIdsStore hiddenIds(PreferenceStore &prefs);

    QStringList load() const;
    // The id first, the others after it; the oldest fall off past the cap. An empty id writes nothing.
    void add(const QString &id);
    // Writes only when the id was stored.
    void remove(const QString &id);

private:
    PreferenceStore &m_prefs;
    QString m_key;
    int m_cap;
};

// The installation's feedback device id ("feedback_device_id"): a random UUID made on first use, then kept.
QString feedbackDeviceId(PreferenceStore &prefs);

// Sends a submission with the device id and remembers its thread as sent from here.
QCoro::Task<FeedbackSubmissionResult> submitFeedback(FeedbackRepository &repository, PreferenceStore &prefs, QString contact,
                                                     QVariantMap context, QString message, QString type);
