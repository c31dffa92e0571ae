#pragma once

#include "features/notifications/data/feedback_source.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class NotificationCenter;

// What was last seen of one feedback thread.
struct FeedbackSnapshot {
    QString status;
    QString replyHash;                  // MD5 (hex) of the trimmed administrator comment, "" when blank
    std::optional<QString> lastAdminAt; // "msg:<time>" when the administrator wrote last, "" otherwise

    static FeedbackSnapshot of(const FeedbackRecord &record);
    static std::optional<FeedbackSnapshot> fromJson(const QJsonObject &object);
    QJsonObject toJson() const;
    friend bool operator==(const FeedbackSnapshot &, const FeedbackSnapshot &) = default;
};

// Records status changes and new answers of the user's feedback threads in the inbox. The first poll ever only
// writes inbox rows (no desktop notices) and establishes the baseline; later polls surface every change.
// Polls are throttled to one per 30 s unless forced; a poll while one runs joins it.
class FeedbackUpdateWatcher : public QObject
{
    Q_OBJECT
public:
    FeedbackUpdateWatcher(std::unique_ptr<FeedbackSource> source, NotificationCenter &center);

    QCoro::Task<> poll(bool force = false);
    bool isRunning() const { return m_running; }

    // The preview of an answer: folded white space, at most 120 UTF-16 units (117 and "…").
    static QString previewOf(const std::optional<QString> &comment);

signals:
    void pollFinished();

private:
    QCoro::Task<> runPoll();
    QCoro::Task<> diff(const FeedbackRecord &record, const std::optional<FeedbackSnapshot> &previous,
                       const FeedbackSnapshot &current);
    void ensureCacheLoaded();
    void persist(const QHash<QString, FeedbackSnapshot> &cache);

    std::unique_ptr<FeedbackSource> m_source;
    NotificationCenter &m_center;
    std::optional<qint64> m_lastPollStartMs;
    std::optional<QHash<QString, FeedbackSnapshot>> m_cache;
    bool m_baseline = false;
    bool m_running = false;
};
