#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <optional>
#include <stdexcept>

class HttpClient;

// The reader's public community profile as the service keeps it.
struct Profile {
    QString userId;
    QString nickname;
    QString avatarEmoji;
    QDateTime createdAt;
    std::optional<QString> nameEffect;
    std::optional<QString> shownFrame;
    std::optional<QString> shownAvatar;

    // Fails with ProfileFormatError when a required key is missing or a key holds another type.
    static Profile fromJson(const QJsonObject &object);
    bool operator==(const Profile &) const = default;
};

class ProfileFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service refused the values (400 or 422), with its explanation ("Invalid profile" when it gave none).
class ProfileValidationException : public std::exception
{
public:
    explicit ProfileValidationException(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// The nickname belongs to another reader (409).
class NicknameTakenException : public std::exception
{
public:
    const char *what() const noexcept override { return "nickname taken"; }
};

// The values a profile update sends; each only when given (an empty text asks the service to clear it).
struct ProfileUpdate {
    std::optional<QString> nickname;
    std::optional<QString> avatarEmoji;
    std::optional<QString> nameEffect;
    std::optional<QString> shownFrame;
    std::optional<QString> shownAvatar;
    QJsonObject toJson() const;
    // The profile as it shows while the update is on its way (an empty text clears the field).
    Profile appliedTo(Profile profile) const;
};

// The profile's REST calls on the shared API client.
class ProfileRepository
{
public:
    explicit ProfileRepository(HttpClient &http) : m_http(http) {}
    static ProfileRepository &instance();

    QCoro::Task<Profile> getProfile();
    QCoro::Task<Profile> updateProfile(ProfileUpdate update);
    // The emoji that may be chosen as avatar, in the service's order.
    QCoro::Task<QStringList> listAvatars();

private:
    HttpClient &m_http;
};
