#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <functional>
#include <memory>

// One running copy per user (and per data directory): the first start holds a lock file and listens on a
// user-private local socket; a second start hands its links to the first over that socket and exits.
// A lock left behind by a crashed process names a dead process id and is taken over.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role { Primary, Secondary };

    // `key` names the lock and the socket inside `runtimeDir` (created private to the user when missing). A
    // folder that is not private to the user (another owner, a mode other than 0700, a link) is never used:
    // the start then goes on without the single-instance lock and hand-over, with one log line.
    SingleInstance(QString runtimeDir, QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The lock and socket location for this user: $XDG_RUNTIME_DIR, else a private folder in the temp dir.
    static QString defaultRuntimeDir();
    // "velmora", or "velmora-<hash>" when VELMORA_DATA_DIR relocates the data, so a test copy never talks to
    // the user's running copy.
    static QString defaultKey();

    Role claim();
    // Primary: accept hand-overs. Returns false (and logs) when the socket cannot listen or the folder is not
    // private.
    bool listen();
    // Primary, as the quit begins: later starts are no longer accepted, and a message that arrives from now on is
    // refused (its links would reach an application that is ending); their senders go on to the next copy.
    void stopListening();
    // Primary: the lock stays held until the process itself ends, however long the shut-down after the event
    // loop takes (threads still finishing, libraries unloading), so a later start never opens the same database
    // beside it. The system frees the lock with the process; the next start takes over the file it leaves.
    void holdUntilProcessEnds();

    // What became of a hand-over.
    struct HandOver
    {
        enum class Outcome {
            Confirmed,     // the running copy took every link in (files: queued and kept)
            BecameFirst,   // the running copy ended first: this start now holds the lock and runs as the program
            Unconfirmed,   // links were sent to a copy that neither answered nor closed in time: it may still act
            NotHandedOver, // in all that time no copy took the links, and none closed to let this start run
        };
        Outcome outcome = Outcome::NotHandedOver;
        int queued = -1;  // books the running copies queued and kept, -1 when they did not say
        int skipped = 0;  // handed-over paths that are no book file
        QStringList refused; // handed-over paths that are no regular file it can read, each "name (kind)"
        QStringList left; // the links no copy confirmed (BecameFirst: this start's own to open)
        int waitedSeconds = 0;
        QString summary() const;
    };
    // How long a later start goes on trying to hand its links over (to the running copy, or to the next one
    // when the running copy is ending) before it gives up.
    static constexpr int kHandOverWaitMs = 120000;
    // Secondary: gives `links` (may be none) to the running copy and waits for its answer, which comes once the
    // copy has taken them in (files queued and kept), however busy it is. A copy too busy to accept the
    // connection at once is waited for. When the copy is ending (it no longer listens, drops the connection
    // unanswered, or answers that it could not keep some files), this start waits for the next copy and hands
    // the rest there, or, once the ending one has gone and the lock is free, takes the lock and becomes the
    // next copy itself. Links too many for one message go in several.
    HandOver handOver(const QStringList &links, int timeoutMs = kHandOverWaitMs);

    // The primary's answer to one hand-over: books queued and kept, paths skipped (-1 when not about files), and
    // the links of book files it took but could not keep (their sender hands them to the next copy).
    // `refused`: the paths that are no regular file it could read, each "name (kind)".
    using Answer = std::function<void(int queued, int skipped, const QStringList &unkept, const QStringList &refused)>;

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A second start arrived with its links, none when it had none. `answer` is called once they are taken in
    // (it may be called late, or never when the copy ends first); the second start learns of it then.
    void activated(const QStringList &links, const SingleInstance::Answer &answer);

private:
    void onNewConnection();
    // One try: connect, send, read the answer.
    struct Attempt;
    Attempt sendOnce(const QStringList &links, int timeoutMs) const;

    QString m_dir;
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_unsafeDir = false;
    bool m_primary = false;
    bool m_ending = false;
};
