/*
 * Runs several loopback origins that share one set of routes and one token rule, while each keeps
 * its own list of faults. Every request passes filter() first: a pending fault answers before the
 * token is looked at, then a missing or unknown token gets 401, and only a request that clears
 * both goes on to its route. The CDN class at the end is separate and answers from a map of stored
 * files.
 */
#include "support/fake_api_server.h"

#include <QJsonArray>
#include <QJsonDocument>

FakeApiServer::FakeApiServer(int origins, QObject *parent) : QObject(parent)
{
    // One fault list per origin, made before any filter that indexes it is installed.
    m_faults.resize(size_t(origins));
    for (int i = 0; i < origins; ++i) {
        auto server = std::make_unique<FakeHttpServer>();
        server->setFilter([this, i](const FakeHttpRequest &request) { return filter(i, request); });
        m_origins.push_back(std::move(server));
    }
}

FakeApiServer::~FakeApiServer() = default;

QString FakeApiServer::url(int index) const
{
    return m_origins.at(size_t(index))->origin();
}

// Compares the whole text, trailing slash included, and gives -1 when no origin matches.
int FakeApiServer::indexOf(const QString &url) const
{
    for (size_t i = 0; i < m_origins.size(); ++i) {
        if (m_origins[i]->origin() == url)
            return int(i);
    }
    return -1;
}

QString FakeApiServer::serversJson(const QList<int> &weights) const
{
    QJsonArray servers;
    // Weights go by position: {5} on three origins gives 5, 1, 1.
    for (size_t i = 0; i < m_origins.size(); ++i)
        servers.append(QJsonObject{{QStringLiteral("url"), m_origins[i]->origin()},
                                   {QStringLiteral("weight"), weights.value(int(i), 1)}});
    return QString::fromUtf8(QJsonDocument(servers).toJson(QJsonDocument::Compact));
}

void FakeApiServer::on(const QByteArray &method, const QString &path, FakeHandler handler)
{
    for (auto &server : m_origins)
        server->route(method, path, handler);
}

void FakeApiServer::replace(const QByteArray &method, const QString &path, FakeHandler handler)
{
    for (auto &server : m_origins)
        server->replaceRoute(method, path, handler);
}

void FakeApiServer::failNext(int index, FakeHttpReply reply, int times)
{
    // Faults queue up in call order, so a second one waits until the first has used up its count.
    m_faults.at(size_t(index)).push_back(Fault{std::move(reply), times});
}

void FakeApiServer::clearFaults(int index)
{
    m_faults.at(size_t(index)).clear();
}

void FakeApiServer::requireToken(const QStringList &validTokens, const QStringList &openPaths)
{
    m_validTokens = validTokens;
    m_openPaths = openPaths;
}

FakeHttpReply FakeApiServer::needsClientHtml(const QJsonObject &detail)
{
    return FakeHttpReply::json(QJsonObject{{QStringLiteral("detail"), detail}}, 422);
}

std::optional<FakeHttpReply> FakeApiServer::filter(int index, const FakeHttpRequest &request)
{
    auto &faults = m_faults.at(size_t(index));
    if (!faults.empty()) {
        Fault &fault = faults.front();
        // Copied first, because the erase below destroys the fault it comes from.
        FakeHttpReply reply = fault.reply;
        // A count of 2 answers two requests and is then erased. A negative count never runs down,
        // so it holds back the faults behind it until clearFaults().
        if (fault.remaining > 0 && --fault.remaining == 0)
            faults.erase(faults.begin());
        return reply;
    }
    if (!m_validTokens.isEmpty() && !m_openPaths.contains(request.path)) {
        const QByteArray authorization = request.header("Authorization");
        // The token starts after the 7 characters of "Bearer ".
        const bool valid = authorization.startsWith("Bearer ")
            && m_validTokens.contains(QString::fromUtf8(authorization.mid(7)));
        if (!valid)
            return FakeHttpReply::json(QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not authenticated")}}, 401);
    }
    return std::nullopt;
}

int FakeApiServer::totalRequests() const
{
    int total = 0;
    for (const auto &server : m_origins)
        total += server->requestCount();
    return total;
}

void FakeApiServer::clearRequests()
{
    for (auto &server : m_origins)
        server->clearRequests();
}

FakeCdnServer::FakeCdnServer(QObject *parent) : FakeHttpServer(parent)
{
    // The map is read at each request, so files put after the server started are found too.
    setFallback([this](const FakeHttpRequest &request) {
        const auto it = m_files.constFind(request.path);
        if (request.method != "GET" || it == m_files.constEnd())
            return FakeHttpReply::text("Not Found", 404);
        return FakeHttpReply::text(it->first, 200, it->second);
    });
}

void FakeCdnServer::put(const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    m_files.insert(path, {body, contentType});
}

QString FakeCdnServer::base() const
{
    return origin().chopped(1);
}
