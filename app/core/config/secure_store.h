#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

// The secure credential store for tokens and keys. Backed by the desktop keyring through qtkeychain; where no
// keyring service answers (a headless machine, CI) the secrets live in memory for this process only and are
// never written in the clear. Values are never logged.
class SecureStore
{
public:
    enum class Backend { Keyring, Memory };

    // Keyring when a session bus is available, else memory. The first keyring failure that says no backend
    // is available switches the store to memory for the rest of the process.
    SecureStore();
    explicit SecureStore(Backend backend);
    virtual ~SecureStore();

    Backend backend() const { return m_backend; }
    // True when no keyring answers: what is stored now is gone when the process ends. Every place that stores a
    // secret says so.
    bool keepsOnlyUntilQuit() const { return m_backend == Backend::Memory; }

    virtual QCoro::Task<std::optional<QString>> read(QString key);
    virtual QCoro::Task<> write(QString key, QString value);
    virtual QCoro::Task<> remove(QString key);

    // The keyring's service name under which every entry is kept.
    static constexpr const char *kServiceName = "velmora";

private:
    QCoro::Task<std::optional<QString>> readKeyring(QString key);
    QCoro::Task<bool> writeKeyring(QString key, QString value);
    QCoro::Task<bool> removeKeyring(QString key);
    void fallBackToMemory(const QString &reason);

    Backend m_backend;
    QHash<QString, QString> m_memory;
};
