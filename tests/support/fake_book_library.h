#pragma once

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// A loopback stand-in for the books part of the library API: POST /library/sync with "book_upserts" or
// "book_progress_upserts" (answered with the entries or places as stored, newest stamp winning),
// GET /library/books (the whole shelf), GET /library/books/<key>/progress (404 without a place) and PUT and
// DELETE /library/books/<key>/cover. Keys in paths arrive percent-encoded and are decoded. The next answers
// of any route can be given on demand.
class FakeBookLibrary
{
public:
    FakeBookLibrary();

    FakeHttpServer &server() { return m_server; }
    QString base() const; // "http://127.0.0.1:<port>"

    QMap<QString, QJsonObject> entries; // the server's shelf by key
    QMap<QString, QJsonObject> places;  // the server's places by key
    QMap<QString, QByteArray> covers;   // uploaded thumbnails by key
    // The next requests (of any route) get these answers instead, in order.
    QList<FakeHttpReply> faults;
    // Decides an answer before the routes (nothing: go on).
    std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> filter;

    // Every request so far, and those of one method and path ("/library/sync").
    QList<FakeHttpRequest> requests() const { return m_server.requests(); }
    QList<QJsonObject> posted(const QString &member) const;
    int count(const QByteArray &method, const QString &pathPrefix) const;

private:
    FakeHttpReply answer(const FakeHttpRequest &request);
    FakeHttpServer m_server;
};
