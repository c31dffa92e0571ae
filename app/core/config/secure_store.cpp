/*
 * Keeps secrets in the desktop keyring or in a hash held by the object, as m_backend decides. The
 * public coroutines try the keyring first when it is selected, each through a job run by runJob. A
 * failure that counts as a missing keyring calls fallBackToMemory, which switches m_backend for
 * good, and the same read or write then finishes against the hash.
 */
#include "core/config/secure_store.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"

#include <qt6keychain/keychain.h>

namespace {

// An unset and an empty variable both count as no bus. Whether a keyring answers on the bus shows
// only when a job runs.
bool sessionBusAvailable()
{
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

// Decides whether a failed read or remove switches the store to memory. Other errors leave the
// keyring selected, and a read then answers nothing, as for a missing key.
bool meansNoKeyring(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented
        || error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

template <class Job>
QCoro::Task<Job *> runJob(Job *job)
{
    // The job would otherwise delete itself once finished, yet callers still read its error and
    // data. They must release it with deleteLater().
    job->setAutoDelete(false);
    job->start();
    auto finished = nextSignal(job, &QKeychain::Job::finished);
    co_await finished;
    co_return job;
}

} // namespace

SecureStore::SecureStore() : m_backend(sessionBusAvailable() ? Backend::Keyring : Backend::Memory) {}

SecureStore::SecureStore(Backend backend) : m_backend(backend) {}

SecureStore::~SecureStore() = default;

void SecureStore::fallBackToMemory(const QString &reason)
{
    // Several requests may fail while overlapping; only the first switches the store and logs.
    if (m_backend == Backend::Memory)
        return;
    m_backend = Backend::Memory;
    // The reason comes from the keyring library and never carries the secret itself.
    logLine(QStringLiteral("SecureStore"),
            QStringLiteral("keyring unavailable, keeping secrets in memory for this session: ") + reason);
}

QCoro::Task<std::optional<QString>> SecureStore::read(QString key)
{
    if (m_backend == Backend::Keyring) {
        auto reading = readKeyring(key);
        auto value = co_await std::move(reading);
        // Checked again because this read, or another request during the wait, may have switched
        // the store to memory.
        if (m_backend == Backend::Keyring)
            co_return value;
    }
    const auto it = m_memory.constFind(key);
    co_return it == m_memory.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<> SecureStore::write(QString key, QString value)
{
    if (m_backend == Backend::Keyring) {
        // (Awaited tasks are named locals: GCC 12 mishandles temporaries inside co_await expressions.)
        auto writing = writeKeyring(key, value);
        const bool stored = co_await std::move(writing);
        if (stored)
            co_return;
    }
    m_memory.insert(key, value);
}

QCoro::Task<> SecureStore::remove(QString key)
{
    // The memory copy goes first, whatever the backend, so nothing is left to erase if the keyring
    // fails below.
    m_memory.remove(key);
    if (m_backend == Backend::Keyring) {
        auto removing = removeKeyring(key);
        co_await std::move(removing);
    }
}

QCoro::Task<std::optional<QString>> SecureStore::readKeyring(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(key);
    auto running = runJob(job);
    co_await std::move(running);
    std::optional<QString> result;
    if (job->error() == QKeychain::NoError)
        result = job->textData();
    else if (job->error() != QKeychain::EntryNotFound && meansNoKeyring(job->error()))
        fallBackToMemory(job->errorString());
    job->deleteLater();
    co_return result;
}

QCoro::Task<bool> SecureStore::writeKeyring(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(key);
    job->setTextData(value);
    auto running = runJob(job);
    co_await std::move(running);
    const bool ok = job->error() == QKeychain::NoError;
    // Any error switches here, without asking meansNoKeyring: write() then puts the value in
    // memory, and read() looks there only once the backend is Memory.
    if (!ok)
        fallBackToMemory(job->errorString());
    job->deleteLater();
    co_return ok;
}

QCoro::Task<bool> SecureStore::removeKeyring(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kServiceName));
    job->setKey(key);
    auto running = runJob(job);
    co_await std::move(running);
    // A missing entry counts as success, since the key is gone either way.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!ok && meansNoKeyring(job->error()))
        fallBackToMemory(job->errorString());
    job->deleteLater();
    co_return ok;
}
