#pragma once

#include "features/feedback/data/feedback_repository.h"

#include <QObject>
#include <QSet>
#include <exception>

struct MyFeedbackState {
    QList<FeedbackRecord> items; // newest activity first
    std::optional<QDateTime> nextBefore;
    bool hasMore = false;
    bool loadingMore = false;
};

// The user's feedback threads as the list screen shows them: pages from the service without the threads hidden
// on this installation, or, with nobody signed in, the threads sent from this installation.
class MyFeedbackList : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;

    MyFeedbackList(FeedbackRepository &repository, PreferenceStore &prefs, QObject *parent = nullptr);

    // Loads the first page again; the state is cleared while it runs. Throws what the load failed with (with
    // nobody signed in and no thread of this installation to show: FeedbackUnauthorizedError).
    QCoro::Task<void> refresh();
    // The next page when there is one; a failure leaves the list as it was and is thrown.
    QCoro::Task<void> loadMore();
    QCoro::Task<void> hide(QString id);
    // Shows the thread again, in its place by activity.
    QCoro::Task<void> unhide(FeedbackRecord record);
    // A thread seen on its page replaces its row; a thread not listed, or hidden, changes nothing.
    void upsert(const FeedbackRecord &record);

    const std::optional<MyFeedbackState> &state() const { return m_state; }
    bool loading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }

signals:
    void changed();

private:
    QCoro::Task<QList<FeedbackRecord>> localRows();
    bool hasMoreAfter(const FeedbackPage &page) const;

    FeedbackRepository &m_repository;
    PreferenceStore &m_prefs;
    std::optional<MyFeedbackState> m_state;
    bool m_loading = false;
    std::exception_ptr m_error;
    QSet<QString> m_hidden;
};
