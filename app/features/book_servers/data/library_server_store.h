#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

class PreferenceStore;
class SecureStore;

// One linked book server. The password is never part of the record: it lives in the secure store.
struct LibraryServer {
    QString id;
    QString name;
    QUrl feedUrl;
    QString kind;  // "calibre", "calibre-web", "komga", "kavita" or "opds"
    std::optional<QString> username;

    QJsonObject toJson() const;
    // None unless an object with an "id" and a "feedUrl" that has a host.
    static std::optional<LibraryServer> fromJson(const QJsonValue &value);
    bool operator==(const LibraryServer &) const = default;
};

struct ServerCredentials {
    QString username;
    QString password;
};

// The list of linked servers in the preference store, their passwords in the secure store.
class LibraryServerStore
{
public:
    static inline const QString kListKey = QStringLiteral("library_servers_v1");

    LibraryServerStore(PreferenceStore &prefs, SecureStore &secrets) : m_prefs(prefs), m_secrets(secrets) {}

    static QString passwordKey(const QString &id) { return QStringLiteral("library_server_pw_") + id; }

    // A damaged stored value gives an empty list; records that do not read are skipped.
    QList<LibraryServer> load() const;
    // Replaces every record of the same id and puts this one last; then stores the password when one is given
    // (an empty one too). Without a password the stored one stays.
    QCoro::Task<> save(LibraryServer server, std::optional<QString> password = std::nullopt);
    QCoro::Task<> remove(QString id);
    // None without a user name; a missing password is sent as an empty one.
    QCoro::Task<std::optional<ServerCredentials>> credentialsFor(LibraryServer server);

private:
    void write(const QList<LibraryServer> &servers);

    PreferenceStore &m_prefs;
    SecureStore &m_secrets;
};
