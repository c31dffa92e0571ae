#pragma once

#include "core/network/shared_outcome.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class LocalImportQueue;

// The book a download brought in: its library key, and whether it streams (its parts still download behind).
struct ImportedBook {
    QString bookKey;
    bool streams = false;
    bool operator==(const ImportedBook &) const = default;
};

// Downloads handed to the import queue by key (a catalogue item, a server entry): each item (by its key) downloads at most once at
// a time, a second add joins the running one and gets the same result, and the progress of every running item is
// published in steps of at least one percentage point. Cancel stops an item's download where it stands (before
// its task exists, or through the queue); a cancel that finds no running download leaves no mark behind.
class ImportDownloadRuns : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantMap progress READ progressMap NOTIFY progressChanged)
public:
    using Result = std::optional<ImportedBook>;  // none when cancelled or declined

    explicit ImportDownloadRuns(LocalImportQueue &queue, QObject *parent = nullptr);
    ~ImportDownloadRuns() override;

    QHash<QString, double> progress() const { return m_progress; }
    QVariantMap progressMap() const { return m_progressMap; }
    bool isRunning(const QString &key) const { return m_running.contains(key); }
    // The running item's progress, or -1 when it has no download running.
    Q_INVOKABLE double progressOf(const QString &key) const { return m_progress.value(key, -1); }
    Q_INVOKABLE void cancel(const QString &key);

signals:
    void progressChanged();

protected:
    // Starts `download` for `key`, or joins the run under way.
    QCoro::Task<Result> run(QString key, std::function<QCoro::Task<Result>()> download);
    bool isCancelled(const QString &key) const { return m_cancelled.contains(key); }
    // Enqueues the task of `key` through `enqueue` (which returns its id) and waits for it: the book's key when
    // done, none when cancelled, the task's error (or a state error "import") when it failed. When `key` was
    // cancelled before, nothing is enqueued and the answer is none.
    QCoro::Task<Result> enqueueAndFollow(QString key, std::function<QString()> enqueue);
    // The same for a link with its display name, origin and source address.
    QCoro::Task<Result> enqueueLink(QString key, QString url, QString displayName, QString origin, QString sourceUrl);
    LocalImportQueue &queue() const { return m_queue; }
    // The task of `key` once enqueued, else empty.
    QString taskIdOf(const QString &key) const { return m_taskIds.value(key); }
    // Sets the progress of a running `key` (nothing once it ended).
    void setProgress(const QString &key, double value);
    // Off: the runs report their own progress, and the queue's task progress is not followed.
    void setFollowsQueueProgress(bool on) { m_followsQueue = on; }

private:
    using Outcome = SharedOutcome<Result>;
    static QCoro::Task<> drive(std::shared_ptr<bool> alive, ImportDownloadRuns *self, QString key,
                               std::shared_ptr<Outcome> outcome, std::function<QCoro::Task<Result>()> download);
    void onQueueChanged();
    void publish(QHash<QString, double> progress);

    LocalImportQueue &m_queue;
    QHash<QString, double> m_progress;
    QVariantMap m_progressMap;
    QHash<QString, std::shared_ptr<Outcome>> m_running;
    QHash<QString, QString> m_taskIds;
    QSet<QString> m_cancelled;
    bool m_followsQueue = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
