#pragma once

#include "core/network/http_types.h"
#include "features/book_servers/data/library_server_store.h"
#include "features/book_servers/domain/opds_feed.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QHash>
#include <QHostAddress>
#include <QMap>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// The server answered 401 (after the one signed retry). `hadCredentials` tells whether a login was sent.
class ServerAuthRequired : public std::runtime_error
{
public:
    explicit ServerAuthRequired(bool hadCredentials)
        : std::runtime_error("ServerAuthRequired"), hadCredentials(hadCredentials)
    {
    }
    bool hadCredentials;
};

// A login would go over plain http to an address outside the local network; nothing was sent.
class InsecureRemoteServer : public std::runtime_error
{
public:
    InsecureRemoteServer() : std::runtime_error("InsecureRemoteServer") {}
};

// No catalogue at the address; `answered` when something there gave an HTTP answer.
class NoLibraryFound : public std::runtime_error
{
public:
    explicit NoLibraryFound(bool answered, bool tooSlow = false, bool stalled = false)
        : std::runtime_error("NoLibraryFound"), answered(answered), tooSlow(tooSlow), stalled(stalled)
    {
    }
    bool answered;
    // A candidate began to answer but was given up for its pace or its deadline.
    bool tooSlow;
    // A candidate sent the head of its answer, then nothing more until its time ran out.
    bool stalled;
};

struct ProbeResult {
    OpdsFeed feed;
    QString kind;
};

inline const QString kOpdsUserAgent = QStringLiteral("Velmora-OPDS/1.0");
// The longest a feed, a search description or a progress push may take in all.
inline constexpr std::chrono::milliseconds kOpdsFeedDeadline{60000};

// The HTTP client of one book server: Basic and Digest sign-in on 401, feeds, search, the progress PATCH, cover
// headers and downloads (a file, or a comic's pages packed into a CBZ). Credentials go only to the origin they
// were given for, and never over plain http outside the local network. UI thread only.
class OpdsClient : public QObject
{
    Q_OBJECT
public:
    explicit OpdsClient(QObject *parent = nullptr);
    ~OpdsClient() override;

    // `origin` is the server's address; requests to any other origin carry no login.
    void setCredentials(std::optional<ServerCredentials> credentials, const QUrl &origin);
    // The limits of small requests (feeds, the probe's, the progress push) and of files (downloads, comic pages).
    void setLimits(const TransferLimits &small, const TransferLimits &files);
    // How long any answer, a file's included, may go without a byte (tests shorten it).
    void setReceiveTimeout(std::chrono::milliseconds timeout);
    bool hasCredentials() const { return m_credentials.has_value(); }

    QCoro::Task<OpdsFeed> feed(QUrl address);
    QCoro::Task<std::optional<QUrl>> searchUrl(OpdsFeed feed, QString terms);
    // True for a 2xx answer, false for any other answer below 500.
    QCoro::Task<bool> patchJson(QUrl address, QJsonObject body);
    // For loading cover images with the server's login.
    HttpHeaders headersFor(const QUrl &address);
    // The best acquisition streamed into `targetPath`, or the page stream packed there as a CBZ.
    QCoro::Task<> download(OpdsEntry entry, QString targetPath, std::function<bool()> isCancelled,
                           std::function<void(double)> onProgress);
    QCoro::Task<ProbeResult> probe(QUrl address);

    // Name lookups for the check below (tests answer them themselves).
    using Resolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host)>;
    void setResolver(Resolver resolver) { m_resolve = std::move(resolver); }

    // Exposed for tests.
    static QMap<QString, QString> parseChallenge(const QString &text);
    QString digestHeader(const QUrl &address, const QString &method);
    static QString imageExt(const QByteArray &bytes);
    static QString comicInfo(const OpdsEntry &entry);
    static QString guessKind(const HttpResponse &response, const OpdsFeed &feed);
    std::optional<QMap<QString, QString>> challenge() const { return m_challenge; }

private:
    using Sender = std::function<QCoro::Task<HttpResponse>(HttpHeaders)>;
    QCoro::Task<HttpResponse> send(RequestOptions request);
    QCoro::Task<HttpResponse> authorised(QUrl address, QString method, Sender sender);
    QCoro::Task<HttpResponse> get(QUrl address, ResponseType type, std::shared_ptr<CancelToken> cancel = {},
                                  std::optional<qint64> maxBytes = std::nullopt);
    HttpHeaders authHeaders(const QUrl &address, const QString &method);
    bool sendsCredentialsTo(const QUrl &address) const;
    void checkCredentialTarget(const QUrl &address) const;
    // A login goes over plain http to a host given by name only when every address of that name is local.
    QCoro::Task<> checkResolvedTarget(QUrl address);
    void check(const HttpResponse &response) const;
    QCoro::Task<> packPages(OpdsEntry entry, OpdsPageStream stream, QString targetPath,
                            std::function<void(double)> onProgress, std::function<bool()> cancelled,
                            std::shared_ptr<CancelToken> token);

    std::unique_ptr<HttpClient> m_http;
    TransferLimits m_fileLimits = TransferLimits::download();
    std::optional<ServerCredentials> m_credentials;
    QString m_credentialOrigin;
    std::optional<QMap<QString, QString>> m_challenge;
    int m_nonceCount = 0;
    bool m_schemeNamed = false;
    Resolver m_resolve;
    QHash<QString, bool> m_localNames;
};
