#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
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
    // Secondary: give `links` (may be none) to the primary; true once the primary acknowledged them. Links that
    // would not fit in one message are left off, with a log line.
    bool handOver(const QStringList &links, int timeoutMs = 800);

    QString lockPath() const;
    QString socketPath() const;

signals:
    // A second start arrived with its links, none when it had none.
    void activated(const QStringList &links);

private:
    void onNewConnection();

    QString m_dir;
    QString m_key;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<QLocalServer> m_server;
    bool m_unsafeDir = false;
};
