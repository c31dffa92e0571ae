/*
 * Stores the linked book servers as one JSON array in the preferences and their passwords one by
 * one in the secure store, joined by the server's id. Each change reads the whole list, alters it
 * and writes it back before the secure store is awaited, so the new list is in place while the
 * password is still pending.
 */
#include "features/book_servers/data/library_server_store.h"

#include "core/config/ordered_json.h"
#include "core/config/preference_store.h"
#include "core/config/secure_store.h"

#include "core/network/json_read.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Absent and null members read as empty text; any other value in its text form.
QString jsonText(const QJsonValue &v)
{
    return v.isUndefined() || v.isNull() ? QString() : JsonRead::textOf(v);
}

}  // namespace

QJsonObject LibraryServer::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id},
                  {QStringLiteral("name"), name},
                  {QStringLiteral("feedUrl"), feedUrl.toString(QUrl::FullyEncoded)},
                  {QStringLiteral("kind"), kind}};
    // Written only when set, so a missing user name and an empty one stay different after a
    // reload.
    if (username)
        o.insert(QStringLiteral("username"), *username);
    return o;
}

std::optional<LibraryServer> LibraryServer::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const QUrl url(jsonText(o.value(QLatin1String("feedUrl"))));
    if (!url.isValid() || url.host().isEmpty() || !o.contains(QLatin1String("id")))
        return std::nullopt;
    LibraryServer s;
    s.id = jsonText(o.value(QLatin1String("id")));
    s.feedUrl = url;
    // The host stands in only when the member is absent; a name stored as null is present and
    // reads as empty text.
    s.name = o.contains(QLatin1String("name")) ? jsonText(o.value(QLatin1String("name"))) : url.host();
    s.kind = o.contains(QLatin1String("kind")) ? jsonText(o.value(QLatin1String("kind"))) : QStringLiteral("opds");
    // Unlike the other members, a value that is not a string is ignored here rather than turned
    // into text.
    if (o.value(QLatin1String("username")).isString())
        s.username = o.value(QLatin1String("username")).toString();
    return s;
}

QList<LibraryServer> LibraryServerStore::load() const
{
    QList<LibraryServer> out;
    const auto text = m_prefs.getString(kListKey);
    if (!text)
        return out;
    // Text that does not parse gives a null document, which is not an array and ends below.
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isArray())
        return out;
    for (const QJsonValue &item : doc.array())
        if (auto server = LibraryServer::fromJson(item))
            out.append(*server);
    return out;
}

void LibraryServerStore::write(const QList<LibraryServer> &servers)
{
    QJsonArray array;
    for (const LibraryServer &s : servers)
        array.append(s.toJson());
    // The members keep the record's order: id, name, feedUrl, kind, username.
    static const QStringList order{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("feedUrl"),
                                   QStringLiteral("kind"), QStringLiteral("username")};
    // QJsonObject sorts its members by name, so the order has to be passed to the writer.
    m_prefs.setString(kListKey, QString::fromUtf8(OrderedJson::write(array, order)));
}

QCoro::Task<> LibraryServerStore::save(LibraryServer server, std::optional<QString> password)
{
    QList<LibraryServer> list = load();
    // An edited server moves to the end: saving b into a, b, c leaves a, c, b.
    list.removeIf([&](const LibraryServer &s) { return s.id == server.id; });
    list.append(server);
    write(list);
    if (password) {
        // The key is a local of the coroutine, so it outlives the suspension even if the store
        // keeps a reference to it.
        const QString key = passwordKey(server.id);
        auto task = m_secrets.write(key, *password);
        co_await std::move(task);
    }
}

QCoro::Task<> LibraryServerStore::remove(QString id)
{
    QList<LibraryServer> list = load();
    list.removeIf([&](const LibraryServer &s) { return s.id == id; });
    write(list);
    const QString key = passwordKey(id);
    auto task = m_secrets.remove(key);
    co_await std::move(task);
}

QCoro::Task<std::optional<ServerCredentials>> LibraryServerStore::credentialsFor(LibraryServer server)
{
    // Without a user name the secure store is not read at all.
    if (!server.username || server.username->isEmpty())
        co_return std::nullopt;
    const QString key = passwordKey(server.id);
    auto task = m_secrets.read(key);
    const auto password = co_await std::move(task);
    co_return ServerCredentials{*server.username, password.value_or(QString())};
}
