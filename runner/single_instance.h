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
    // Secondary, after a hand-over found no one listening (the running copy is ending): waits up to `timeoutMs`
    // for the lock to be free and takes it. True when this start is now the first one.
    bool claimWhenFree(int timeoutMs);
    // Primary: accept hand-overs. Returns false (and logs) when the socket cannot listen or the folder is not
    // private.
    bool listen();
    // Primary, as the quit begins: later starts are no longer accepted (their links would reach an application
    // that is ending); they wait for the lock instead.
    void stopListening();
    // Primary: the lock stays held until the process itself ends, however long the shut-down after the event
    // loop takes (threads still finishing, libraries unloading), so a later start never opens the same database
    // beside it. The system frees the lock with the process; the next start takes over the file it leaves.
    void holdUntilProcessEnds();

    // What became of a hand-over.
    struct HandOver
    {
        enum class Outcome {
            Confirmed,    // the running copy took the links in (files: queued and kept)
            Unconfirmed,  // the links were sent, but no answer came in time
            NoOneListens, // nothing was sent: the running copy does not accept hand-overs (it is ending)
        };
        Outcome outcome = Outcome::NoOneListens;
        int queued = -1;  // books the running copy queued, -1 when it did not say
        int skipped = 0;  // handed-over paths that are no book file
        QString summary() const;
    };
    // Secondary: give `links` (may be none) to the primary. The primary answers once it has taken them in, which
    // may take a while when it is busy importing, hence the long default wait. Links that would not fit in one
    // message are left off, with a log line.
    HandOver handOver(const QStringList &links, int timeoutMs = 20000);

    // The primary's answer to one hand-over: books queued and paths skipped (-1 when not about files).
    using Answer = std::function<void(int queued, int skipped)>;

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A second start arrived with its links, none when it had none. `answer` is called once they are taken in
    // (it may be called late, or never when the copy ends first); the second start learns of it then.
    void activated(const QStringList &links, const SingleInstance::Answer &answer);

private:
    void onNewConnection();

    QString m_dir;
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_unsafeDir = false;
    bool m_primary = false;
};
