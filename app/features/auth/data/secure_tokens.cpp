/*
 * Keeps the sign-in tokens and the device guest's credential in the secure store. TokenStorage and
 * DeviceCredentialStore both go through AppSecureStorage, and both turn a failed read into an
 * absent value, while failed writes and removals reach the caller. A guest credential has three
 * entries, and the state entry decides which read finds it: create() leaves it pending and
 * activate() makes it active. No class here keeps a copy of the values, so each read asks the
 * secure store.
 */
#include "features/auth/data/secure_tokens.h"

#include "core/config/preference_store.h"
#include "core/config/secure_store.h"
#include "core/network/shared_run.h"
#include "core/state/app_scope.h"
#include "features/auth/data/session_slots.h"

#include <QRandomGenerator>
#include <QUuid>

AppSecureStorage AppSecureStorage::scoped()
{
    return AppSecureStorage(AppScope::instance().secureStore());
}

QCoro::Task<std::optional<QString>> AppSecureStorage::read(QString key)
{
    auto reading = m_store.read(key);
    co_return co_await reading;
}

QCoro::Task<> AppSecureStorage::write(QString key, QString value)
{
    auto writing = m_store.write(key, value);
    co_await writing;
}

QCoro::Task<> AppSecureStorage::remove(QString key)
{
    auto removing = m_store.remove(key);
    co_await removing;
}

QCoro::Task<> AppSecureStorage::removeAll(QStringList keys)
{
    // Started together, awaited together; the first failure is reported once all have ended.
    std::vector<QCoro::Task<>> removals;
    for (const QString &key : keys)
        removals.push_back(m_store.remove(key));
    std::exception_ptr failure;
    for (QCoro::Task<> &task : removals) {
        // Caught one by one so that a failure does not end the loop: with three keys and the first
        // failing, the other two are still awaited.
        try {
            co_await std::move(task);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> TokenStorage::getJwt()
{
    // Unlike getRefreshToken() and getUserId(), this hands on a stored empty string as it is.
    try {
        auto reading = m_storage.read(kJwt);
        co_return co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> TokenStorage::readNonEmpty(QString key)
{
    std::optional<QString> value;
    try {
        auto reading = m_storage.read(key);
        value = co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
    if (value && value->isEmpty())
        value.reset();
    co_return value;
}

QCoro::Task<std::optional<QString>> TokenStorage::getRefreshToken()
{
    auto reading = readNonEmpty(kRefreshToken);
    co_return co_await reading;
}

QCoro::Task<std::optional<QString>> TokenStorage::getUserId()
{
    auto reading = readNonEmpty(kUserId);
    co_return co_await reading;
}

QCoro::Task<> TokenStorage::saveTokens(QString accessToken, QString refreshToken, std::optional<QString> userId)
{
    // The writes run one after another, and a failing one ends the call. If the token write fails,
    // the new refresh token is already stored and the user id is untouched.
    auto refresh = m_storage.write(kRefreshToken, refreshToken);
    co_await refresh;
    auto jwt = m_storage.write(kJwt, accessToken);
    co_await jwt;
    if (userId && !userId->isEmpty()) {
        auto user = m_storage.write(kUserId, *userId);
        co_await user;
    }
}

QCoro::Task<> TokenStorage::clear()
{
    // Started together, awaited together; the first failure is reported after all three ended.
    auto removing = m_storage.removeAll({kJwt, kRefreshToken, kUserId});
    co_await removing;
}

// ---------------------------------------------------------------------------------------------------------------

QString DeviceCredential::toString() const
{
    return QStringLiteral("DeviceCredential(email: ") + email + QStringLiteral(", password: ***)");
}

QString DeviceCredentialStore::newPassword()
{
    // The buffer starts unfilled and is filled as eight 32-bit numbers, so its size must stay a
    // multiple of 4. Base64 turns 32 bytes into 44 characters, the last a padding sign that is
    // left out, which gives 43.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QCoro::Task<std::optional<QString>> DeviceCredentialStore::readOrAbsent(QString key)
{
    try {
        auto reading = m_storage.read(key);
        co_return co_await reading;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<DeviceCredential>> DeviceCredentialStore::readInState(QString state)
{
    // The state is read first, and an absent or unreadable one matches no state, so e-mail and
    // password are read only when the state fits.
    auto stateRead = readOrAbsent(kState);
    const std::optional<QString> stored = co_await stateRead;
    if (stored != state)
        co_return std::nullopt;
    auto emailRead = readOrAbsent(kEmail);
    const std::optional<QString> email = co_await emailRead;
    auto passwordRead = readOrAbsent(kPassword);
    const std::optional<QString> password = co_await passwordRead;
    if (!email || email->isEmpty() || !password || password->isEmpty())
        co_return std::nullopt;
    co_return DeviceCredential{*email, *password};
}

QCoro::Task<std::optional<DeviceCredential>> DeviceCredentialStore::read()
{
    auto reading = readInState(QStringLiteral("active"));
    co_return co_await reading;
}

QCoro::Task<std::optional<DeviceCredential>> DeviceCredentialStore::readPending()
{
    auto reading = readInState(QStringLiteral("pending"));
    co_return co_await reading;
}

QCoro::Task<DeviceCredential> DeviceCredentialStore::obtainPending()
{
    // The search for a pending credential is part of the shared run, so a caller that joins gets
    // the same result instead of making a second credential over the first. The lambda holds this,
    // so the store must live until the run ends.
    auto start = [this]() -> QCoro::Task<DeviceCredential> {
        auto pending = readPending();
        const std::optional<DeviceCredential> found = co_await pending;
        if (found)
            co_return *found;
        auto making = create();
        co_return co_await making;
    };
    auto running = SessionSlots::scoped().pending.run(start);
    co_return co_await running;
}

QCoro::Task<DeviceCredential> DeviceCredentialStore::create()
{
    // A missing setting and one of only spaces both end as an empty string and take the default.
    QString domain = AppScope::instance().prefs().getString(kDomainPreference).value_or(QString()).trimmed();
    if (domain.isEmpty())
        domain = kDefaultDomain;
    const DeviceCredential credential{QStringLiteral("guest-") + QUuid::createUuid().toString(QUuid::WithoutBraces)
                                          + QLatin1Char('@') + domain,
                                      newPassword()};
    // In this order, each write complete before the next: a half-made credential never reads as pending.
    auto email = m_storage.write(kEmail, credential.email);
    co_await email;
    auto password = m_storage.write(kPassword, credential.password);
    co_await password;
    auto state = m_storage.write(kState, QStringLiteral("pending"));
    co_await state;
    co_return credential;
}

// Changes the state alone, so e-mail and password must be stored already. From then on read()
// finds the credential and readPending() does not.
QCoro::Task<> DeviceCredentialStore::activate()
{
    auto writing = m_storage.write(kState, QStringLiteral("active"));
    co_await writing;
}

QCoro::Task<> DeviceCredentialStore::remove()
{
    // A credential lacking one of these entries reads as none, so a removal that fails after
    // deleting a single entry still leaves nothing for read() or readPending() to return.
    auto removing = m_storage.removeAll({kEmail, kPassword, kState});
    co_await removing;
}
