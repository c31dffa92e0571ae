#pragma once

#include "features/feedback/data/feedback_repository.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <exception>

// One feedback thread for its page: the record and its messages (oldest first), older messages on request, and
// the user's new message shown at once as pending, replaced by the service's copy or marked failed. Every load
// and send writes the fresh record back into the user's list.
class FeedbackThreadModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString threadId READ threadId WRITE setThreadId NOTIFY threadIdChanged)
    // "loading", "notFound", "signedOut", "error" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap record READ record NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY stateChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    // A load runs while the thread is already shown (a pull or the refresh button).
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY stateChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, AdminRole, BodyRole, TimeRole, PendingRole, FailedRole };
    static constexpr int kMaxLength = 2000;

    explicit FeedbackThreadModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString threadId() const { return m_id; }
    void setThreadId(const QString &id);
    QString status() const;
    QVariantMap record() const;
    bool hasMore() const { return m_hasMore; }
    bool loadingOlder() const { return m_loadingOlder; }
    bool sending() const { return m_sending; }
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadOlder();
    // Checks the text (the snack bar says why it is refused) and sends it; false when refused.
    Q_INVOKABLE bool send(const QString &text);
    Q_INVOKABLE void retry(int row);
    Q_INVOKABLE void discard(int row);
    // Hides this thread from the user's list on this device, with an undo that brings this record back.
    Q_INVOKABLE void hideFromList();

signals:
    void threadIdChanged();
    void stateChanged();
    void notice(const QString &text);
    // A load of the thread has ended, in its data or its error (the pull's indicator waits for it).
    void refreshed();

private:
    QCoro::Task<> load();
    // `quiet`: a failure only marks the row failed again (a retry has already been told why it failed).
    QCoro::Task<> sendText(QString text, bool quiet = false);
    void setMessages(QList<FeedbackMessage> messages);

    QString m_id;
    std::optional<FeedbackRecord> m_record;
    std::exception_ptr m_error;
    QList<FeedbackMessage> m_messages;
    std::optional<QDateTime> m_nextBefore;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    bool m_sending = false;
    bool m_refreshing = false;
    quint64 m_generation = 0;
};

// "2026-03-07 09:05" in local time.
QString feedbackLongTime(const QDateTime &time);
// A thread's context as its details show it: JSON indented by two spaces.
QString feedbackContextText(const QVariantMap &context);
