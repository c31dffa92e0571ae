/*
 * Keeps a shelf, reading places and covers in memory and serves them over a local HTTP server. A
 * request passes the filter first, then the queued faults, and only then the routes, so a request
 * answered early changes nothing on the shelf. Sync merges each sent item with the stored one by
 * its stamp and replies with the winner, while the other routes read or change a single map. The
 * query helpers look back over the requests the server has recorded.
 */
#include "support/fake_book_library.h"

#include <QDateTime>
#include <QUrl>

namespace {

// Parsing lets the merge compare moments instead of text: "10:00:00Z" and "12:00:00+02:00" are
// equal. A missing or malformed stamp gives an invalid QDateTime.
QDateTime stampOf(const QJsonObject &object)
{
    return QDateTime::fromString(object.value(QLatin1String("client_updated_at")).toString(), Qt::ISODateWithMs);
}

} // namespace

FakeBookLibrary::FakeBookLibrary()
{
    m_server.setFallback([this](const FakeHttpRequest &request) { return answer(request); });
}

QString FakeBookLibrary::base() const
{
    return m_server.origin().chopped(1);
}

QList<QJsonObject> FakeBookLibrary::posted(const QString &member) const
{
    QList<QJsonObject> out;
    for (const FakeHttpRequest &request : m_server.requests()) {
        // A body that is not a JSON object becomes an empty object, so it never has the member and
        // is left out.
        const QJsonObject body = request.json().toObject();
        if (request.method == "POST" && body.contains(member))
            out << body;
    }
    return out;
}

int FakeBookLibrary::count(const QByteArray &method, const QString &pathPrefix) const
{
    int n = 0;
    for (const FakeHttpRequest &request : m_server.requests()) {
        // This is a prefix match: "/library/books" also counts requests such as
        // "/library/books/k/cover".
        if (request.method == method && request.path.startsWith(pathPrefix))
            ++n;
    }
    return n;
}

FakeHttpReply FakeBookLibrary::answer(const FakeHttpRequest &request)
{
    if (filter) {
        if (std::optional<FakeHttpReply> reply = filter(request))
            return *reply;
    }
    // A fault is used up only by a request that the filter let through.
    if (!faults.isEmpty())
        return faults.takeFirst();
    const QString path = request.path;
    if (request.method == "POST" && path == QLatin1String("/library/sync")) {
        const QJsonObject body = request.json().toObject();
        QJsonArray books;
        QJsonArray progress;
        for (const QJsonValue &value : body.value(QLatin1String("book_upserts")).toArray()) {
            const QJsonObject entry = value.toObject();
            const QString key = entry.value(QLatin1String("book_key")).toString();
            // On equal stamps the sent entry wins. With 10:05 stored, an entry stamped 10:00 is
            // ignored and one stamped 10:05 replaces it.
            if (!entries.contains(key) || stampOf(entries.value(key)) <= stampOf(entry))
                entries.insert(key, entry);
            // The reply holds the stored entry, so a client that sent an older one learns the
            // newer state. A key sent twice appears twice.
            books.append(entries.value(key));
        }
        for (const QJsonValue &value : body.value(QLatin1String("book_progress_upserts")).toArray()) {
            const QJsonObject place = value.toObject();
            const QString key = place.value(QLatin1String("book_key")).toString();
            if (!places.contains(key) || stampOf(places.value(key)) <= stampOf(place))
                places.insert(key, place);
            progress.append(places.value(key));
        }
        QJsonObject reply{{QStringLiteral("books"), books}};
        // "books" is always in the reply, even if empty, but "book_progress" only if the request
        // had its counterpart.
        if (body.contains(QLatin1String("book_progress_upserts")))
            reply.insert(QStringLiteral("book_progress"), progress);
        return FakeHttpReply::json(reply);
    }
    if (request.method == "GET" && path == QLatin1String("/library/books")) {
        QJsonArray books;
        // QMap iterates by key, so the shelf comes back in key order, not in the order of upload.
        for (const QJsonObject &entry : std::as_const(entries))
            books.append(entry);
        return FakeHttpReply::json(QJsonObject{{QStringLiteral("books"), books}});
    }
    const QString prefix = QStringLiteral("/library/books/");
    if (path.startsWith(prefix)) {
        const QString rest = path.mid(prefix.size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // Requires a non-empty key before the slash. Splitting comes before decoding, so an
        // encoded slash inside the key does not end it.
        if (slash > 0) {
            const QString key = QUrl::fromPercentEncoding(rest.left(slash).toUtf8());
            const QString what = rest.mid(slash + 1);
            if (what == QLatin1String("progress") && request.method == "GET") {
                if (!places.contains(key))
                    return FakeHttpReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("no place")}}, 404);
                return FakeHttpReply::json(places.value(key));
            }
            if (what == QLatin1String("cover") && request.method == "PUT") {
                // Covers do not depend on the shelf: one can be stored for a key that has no
                // entry, and deleting an absent one still gives 204.
                covers.insert(key, request.body);
                return FakeHttpReply::empty(204);
            }
            if (what == QLatin1String("cover") && request.method == "DELETE") {
                covers.remove(key);
                return FakeHttpReply::empty(204);
            }
        }
    }
    return FakeHttpReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("not found")}}, 404);
}
