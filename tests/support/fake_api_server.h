#pragma once

#include "support/fake_http_server.h"

#include <QJsonObject>
#include <QStringList>
#include <memory>
#include <vector>

// A loopback stand-in for the maker's API served from several origins, with faults on demand: per origin,
// the next answers can hang (receive time-out), fail with a status (5xx, 401, 422...), drop the connection,
// or new connections can stall (connect time-out). With a required token, requests without
// "Authorization: Bearer <token>" get 401, except on the open paths.
class FakeApiServer : public QObject
{
    Q_OBJECT
public:
    explicit FakeApiServer(int origins = 3, QObject *parent = nullptr);
    ~FakeApiServer() override;

    int originCount() const { return int(m_origins.size()); }
    FakeHttpServer &origin(int index) { return *m_origins.at(size_t(index)); }
    // Origin `index` as "http://127.0.0.1:<port>/".
    QString url(int index) const;
    int indexOf(const QString &url) const;
    // The "api_servers" JSON text for these origins with the given weights (1 each when not given).
    QString serversJson(const QList<int> &weights = {}) const;

    // A route served by every origin (exact path such as "/novels/abc").
    void on(const QByteArray &method, const QString &path, FakeHandler handler);
    // The same route's answer from now on, on every origin.
    void replace(const QByteArray &method, const QString &path, FakeHandler handler);

    // The next `times` requests to origin `index` get `reply` instead of their route (-1: until cleared).
    void failNext(int index, FakeHttpReply reply, int times = 1);
    void clearFaults(int index);
    void stallConnects(int index) { origin(index).stallConnects(); }

    // Tokens the API accepts; empty (the default) accepts every request. `openPaths` need no token.
    void requireToken(const QStringList &validTokens, const QStringList &openPaths = {});

    // The client-fetch answer: 422 with {"detail": detail}.
    static FakeHttpReply needsClientHtml(const QJsonObject &detail);

    QList<FakeHttpRequest> requests(int index) const { return m_origins.at(size_t(index))->requests(); }
    int totalRequests() const;
    void clearRequests();

private:
    struct Fault {
        FakeHttpReply reply;
        int remaining = 0;
    };
    std::optional<FakeHttpReply> filter(int index, const FakeHttpRequest &request);

    std::vector<std::unique_ptr<FakeHttpServer>> m_origins;
    std::vector<std::vector<Fault>> m_faults;
    QStringList m_validTokens;
    QStringList m_openPaths;
};

// A loopback stand-in for a CDN: GET of a stored path answers its bytes, anything else 404. Records every
// request, so tests can check that no account token ever reaches it.
class FakeCdnServer : public FakeHttpServer
{
    Q_OBJECT
public:
    explicit FakeCdnServer(QObject *parent = nullptr);
    void put(const QString &path, const QByteArray &body, const QByteArray &contentType = "text/plain; charset=utf-8");
    // The origin without a trailing slash, as CDN settings hold it.
    QString base() const;

private:
    QHash<QString, QPair<QByteArray, QByteArray>> m_files;
};
