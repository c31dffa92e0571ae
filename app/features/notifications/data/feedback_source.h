#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <stdexcept>

// The user's feedback threads as the watcher reads them from GET /feedback/mine.
struct FeedbackRecord {
    QString id;
    QString type;   // wire value; unknown values read as "general"
    QString status; // "triaged", "resolved", "spam", else "new"
    std::optional<QString> adminComment;
    std::optional<QDateTime> lastMessageAt;
    std::optional<QString> lastMessageRole; // "admin" is the administrator
    // Read by the feedback screens:
    QString message;
    QVariantMap context;
    std::optional<QString> contact;
    std::optional<QString> appVersion;
    std::optional<QDateTime> adminRespondedAt;
    QDateTime createdAt;
    std::optional<QDateTime> resolvedAt;
    bool userUnread = false;
};

// A wire type or status as the records hold it: unknown or absent values read as "general" and "new".
QString feedbackTypeFromWire(const std::optional<QString> &wire);
QString feedbackStatusFromWire(const std::optional<QString> &wire);

// A signed-out user (HTTP 401).
class FeedbackUnauthorizedError : public std::runtime_error
{
public:
    FeedbackUnauthorizedError() : std::runtime_error("feedback: unauthorized") {}
};

class FeedbackSource
{
public:
    virtual ~FeedbackSource() = default;
    // The first page of the user's threads; throws FeedbackUnauthorizedError on 401, other errors as they come.
    virtual QCoro::Task<QList<FeedbackRecord>> listMine(int limit) = 0;
};

// Over the shared API client.
class ApiFeedbackSource : public FeedbackSource
{
public:
    QCoro::Task<QList<FeedbackRecord>> listMine(int limit) override;
    // The records of one answer's "items"; members of the wrong type read as absent.
    static QList<FeedbackRecord> parsePage(const QByteArray &body);
};

// The threads the user hid: the preference string list "feedback_hidden_ids_v1".
QSet<QString> loadHiddenFeedbackIds();

QString feedbackStatusLabel(const QString &statusWire);
QString feedbackTypeLabel(const QString &typeWire);
