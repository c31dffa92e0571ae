#pragma once

#include "support/fake_http_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// A loopback stand-in for the book cloud API ("/books/cloud") and its presigned store. Uploads get one PUT
// address below `multipartFrom` bytes, else `partAddresses` part addresses of `partSize`; the store checks each
// body against its declared length and answers parts with an ETag; upload-complete assembles the copy and lists
// it "ready". `apiAnswer` answers an API request itself on demand (a 413, an "exists", a missing url).
class FakeBookCloudService
{
public:
    FakeBookCloudService();

    FakeHttpServer &api() { return m_api; }
    FakeHttpServer &storage() { return m_storage; }
    QString apiBase() const; // "http://127.0.0.1:<port>"

    bool enabled = true;
    qint64 usedBytes = 0;
    qint64 quotaBytes = 0;
    qint64 maxBookBytes = 0;
    qint64 multipartFrom = 1LL << 40;
    qint64 partSize = 4 * 1024 * 1024;
    int partAddresses = -1; // -1: as many as the size needs
    std::function<std::optional<FakeHttpReply>(const FakeHttpRequest &)> apiAnswer;

    struct Copy
    {
        QJsonObject record; // book_key, content_sha, text_rev, bytes, status
        QByteArray bytes;
    };
    QMap<QString, Copy> copies;
    QList<QJsonObject> initBodies;
    QList<QJsonObject> completeBodies;
    QList<qint64> partSizesReceived;   // body sizes of accepted parts, in order
    QList<int> partNumbers;            // the "n" of each completed part list, in order

    // A copy with its bytes, listed with `status`.
    void addCopy(const QString &bookKey, const QByteArray &bytes, const QString &status = QStringLiteral("ready"),
                 const QString &contentSha = {}, const QString &textRev = {});
    // API requests to a path (method and path as sent), counted.
    int apiCalls(const QByteArray &method, const QString &path) const;

private:
    FakeHttpReply handleApi(const FakeHttpRequest &request);
    FakeHttpReply handleStorage(const FakeHttpRequest &request);

    struct Pending
    {
        QJsonObject init;
        qint64 bytes = 0;
        QByteArray whole;
        QMap<int, QByteArray> parts;
        QMap<int, QString> etags;
    };
    FakeHttpServer m_api;
    FakeHttpServer m_storage;
    QMap<QString, Pending> m_pending;
};
