#pragma once

#include "features/feedback/data/my_feedback_list.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QQmlEngine>

// The user's feedback threads for "/settings/feedback": the installation's one list, its loading and error
// states, paging near the end, and removal from this device's list with undo.
class MyFeedbackModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // "loading", "error", "signedOut" (nobody signed in and nothing sent from here) or "ready".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY stateChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TypeLabelRole, StatusRole, MessageRole, TimeRole, UnreadRole, HintRole };
    explicit MyFeedbackModel(QObject *parent = nullptr);

    // The list every feedback screen shares (made on first use).
    static MyFeedbackList &list();
    // Tests: the list the models use from now on (null: the shared one).
    static void useForTests(MyFeedbackList *list);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString status() const;
    bool hasMore() const;

    // Loads the first page again, then asks the feedback poller for a forced poll.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // Hides the thread on this device; the snack bar offers to bring it back.
    Q_INVOKABLE void remove(int row);
    // The thread with that id, hidden on this device (the detail page's remove).
    Q_INVOKABLE void removeById(const QString &id);
    // Hides the thread and offers the undo for `record` (the one the caller shows, also when the list has not
    // loaded it).
    static void hideWithUndo(const QString &id, std::optional<FeedbackRecord> record);

    void setNowForTests(const QDateTime &now) { m_now = now; }

signals:
    void stateChanged();
    // A refresh has ended, whether or not it succeeded (the pull's indicator waits for it).
    void refreshed();

private:
    void rebuild();

    QList<FeedbackRecord> m_rows;
    QDateTime m_now;
};

// "just now", "5m ago", "3h ago", "2d ago", then the local date ("2026-03-07").
QString feedbackListTime(const QDateTime &then, const QDateTime &now);
// The conversation hint of a list row: "unread", "awaiting", "reply" or "".
QString feedbackThreadHint(const FeedbackRecord &record);

// The labels of a thread's type and status for the views.
class FeedbackLabels : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString status(const QString &wire) const { return feedbackStatusLabel(wire); }
    Q_INVOKABLE QString type(const QString &wire) const { return feedbackTypeLabel(wire); }
};
