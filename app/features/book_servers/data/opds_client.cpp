/*
 * Talks to one book server over HTTP and turns its answers into feeds, search addresses,
 * downloaded books and a guess at the server software. Each GET and PATCH first passes
 * checkResolvedTarget(), then authorised(), which runs a sender callback once and, after a 401, a
 * second time with a login header. The challenge, nonce count and m_schemeNamed learned from a 401
 * are shared by later requests until setCredentials() clears them. packPages() and probe() are
 * built on get() and so follow the same path.
 */
#include "features/book_servers/data/opds_client.h"

#include "core/network/http_client.h"
#include "features/book_links/data/book_link_download.h"
#include "features/book_servers/domain/server_address.h"
#include "features/books/data/comic/local_comic_parser.h"

#include <QCryptographicHash>
#include "core/platform/signal_wait.h"

#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <zip.h>

namespace {

QString md5Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString cnonce()
{
    static const char digits[] = "0123456789abcdef";
    QString out;
    for (int i = 0; i < 16; ++i)
        out += QLatin1Char(digits[QRandomGenerator::system()->bounded(16)]);
    return out;
}

QString xmlEscape(QString text)
{
    // The ampersand goes first; replaced later, it would also escape the ampersands of the
    // entities just made for the angle brackets.
    return text.replace(u'&', QLatin1String("&amp;")).replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
}

HttpRequestError cancelledError(const QUrl &address)
{
    RequestOptions request;
    request.method = QStringLiteral("GET");
    request.path = address.toString();
    return HttpRequestError(HttpErrorKind::Cancelled, request, std::nullopt, QStringLiteral("cancelled"));
}

// Closes the archive without keeping it when it was not finished.
struct ZipGuard {
    zip_t *zip = nullptr;
    ~ZipGuard()
    {
        if (zip)
            zip_discard(zip);
    }
};

}  // namespace

OpdsClient::OpdsClient(QObject *parent) : QObject(parent)
{
    BaseOptions options;
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(30);
    // Feeds, search descriptions and the progress push are small: a whole minute each at most, besides the floor
    // (a server that keeps sending a byte now and then would otherwise hold the screen for good).
    options.limits = TransferLimits::smallRequest(kOpdsFeedDeadline);
    options.headers.set(QStringLiteral("User-Agent"), kOpdsUserAgent);
    m_http = std::make_unique<HttpClient>(options);
}

OpdsClient::~OpdsClient() = default;

void OpdsClient::setLimits(const TransferLimits &small, const TransferLimits &files)
{
    m_http->options().limits = small;
    m_fileLimits = files;
}

void OpdsClient::setReceiveTimeout(std::chrono::milliseconds timeout)
{
    m_http->options().receiveTimeout = timeout;
}

void OpdsClient::setCredentials(std::optional<ServerCredentials> credentials, const QUrl &origin)
{
    m_credentials = std::move(credentials);
    m_credentialOrigin = originOf(origin);
    // What the last 401 taught belongs to the old login, so the next request starts unsigned over
    // http, or with Basic over https.
    m_challenge.reset();
    m_nonceCount = 0;
    m_schemeNamed = false;
}

bool OpdsClient::sendsCredentialsTo(const QUrl &address) const
{
    return m_credentials && originOf(address) == m_credentialOrigin && !ServerAddress::isInsecureRemote(address);
}

// Stricter than sendsCredentialsTo(): the origin plays no part, so while a login is set even a
// foreign address is refused when it counts as an insecure remote.
void OpdsClient::checkCredentialTarget(const QUrl &address) const
{
    if (m_credentials && ServerAddress::isInsecureRemote(address))
        throw InsecureRemoteServer();
}

namespace {

// Signals the end of one name lookup.
class HostLookup : public QObject
{
    Q_OBJECT
public:
    QList<QHostAddress> addresses;
signals:
    void done();
};

QCoro::Task<QList<QHostAddress>> lookUp(QString host)
{
    auto lookup = std::make_shared<HostLookup>();
    // The wait is set up before the lookup starts, so the signal cannot fire unseen. The callback
    // holds the object too, which keeps it alive until the answer is in.
    auto done = nextSignal(lookup.get(), &HostLookup::done);
    QHostInfo::lookupHost(host, lookup.get(), [lookup](const QHostInfo &info) {
        lookup->addresses = info.addresses();
        emit lookup->done();
    });
    co_await std::move(done);
    co_return lookup->addresses;
}

}  // namespace

// Settles whether a plain-http request may carry the login. checkCredentialTarget() judges the
// address as written; what is left for a lookup is a host name, since only its addresses tell
// where the login would travel. get(), patchJson() and download() await this before they send
// anything.
QCoro::Task<> OpdsClient::checkResolvedTarget(QUrl address)
{
    checkCredentialTarget(address);
    if (!sendsCredentialsTo(address) || address.scheme().toLower() != QLatin1String("http"))
        co_return;
    const QString host = address.host().toLower();
    if (host == QLatin1String("localhost") || !QHostAddress(host).isNull())
        co_return;
    if (!m_localNames.contains(host)) {
        auto task = m_resolve ? m_resolve(host) : lookUp(host);
        const QList<QHostAddress> addresses = co_await std::move(task);
        // An empty answer counts as not local, and one remote address among several is enough to
        // refuse: two local addresses and one remote give false.
        bool local = !addresses.isEmpty();
        for (const QHostAddress &ip : addresses) {
            QUrl literal;
            literal.setScheme(QStringLiteral("http"));
            literal.setHost(ip.toString());
            local = local && ServerAddress::isLocal(literal);
        }
        // The verdict is kept per host name, so a run of requests, such as the pages of a comic,
        // does one lookup.
        m_localNames.insert(host, local);
    }
    if (!m_localNames.value(host))
        throw InsecureRemoteServer();
}

// Splits the parameters of a challenge into a map with lower-case names. From realm="Books",
// qop="auth,auth-int", stale=false it takes realm as Books, qop as auth,auth-int with its comma
// kept, and stale as false.
QMap<QString, QString> OpdsClient::parseChallenge(const QString &text)
{
    static const QRegularExpression param(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    QMap<QString, QString> out;
    auto it = param.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out.insert(m.captured(1).toLower(), m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3));
    }
    return out;
}

// Builds a Digest header from the stored challenge: one hash covers user, realm and password, a
// second the method and address, and the response hash joins both with the server's nonce. Each
// call under qop=auth uses up a nonce count, so a header is meant for one request with exactly
// this method and address. A missing login or challenge is read as empty strings.
QString OpdsClient::digestHeader(const QUrl &address, const QString &method)
{
    const QMap<QString, QString> c = m_challenge.value_or(QMap<QString, QString>());
    const QString realm = c.value(QStringLiteral("realm"));
    const QString nonce = c.value(QStringLiteral("nonce"));
    QStringList qops;
    for (const QString &q : c.value(QStringLiteral("qop")).split(u','))
        qops << q.trimmed();
    // The hashed address must match the one on the request line, so it is the encoded path with
    // its query, without scheme and host.
    QString uri = address.path(QUrl::FullyEncoded);
    if (address.hasQuery())
        uri += u'?' + address.query(QUrl::FullyEncoded);
    const QString user = m_credentials ? m_credentials->username : QString();
    const QString password = m_credentials ? m_credentials->password : QString();
    const QString ha1 = md5Hex(user + u':' + realm + u':' + password);
    const QString ha2 = md5Hex(method + u':' + uri);
    QStringList parts{QStringLiteral("username=\"%1\"").arg(user), QStringLiteral("realm=\"%1\"").arg(realm),
                      QStringLiteral("nonce=\"%1\"").arg(nonce), QStringLiteral("uri=\"%1\"").arg(uri),
                      QStringLiteral("algorithm=MD5")};
    QString response;
    // The server may offer a list, such as auth,auth-int; only auth is picked from it. Without it
    // the older response form is used, with no count or client nonce.
    if (qops.contains(QStringLiteral("auth"))) {
        ++m_nonceCount;
        // Eight hex digits with leading zeros: the tenth request under one nonce sends 0000000a.
        const QString nc = QStringLiteral("%1").arg(m_nonceCount, 8, 16, QLatin1Char('0'));
        const QString cn = cnonce();
        response = md5Hex(ha1 + u':' + nonce + u':' + nc + u':' + cn + QStringLiteral(":auth:") + ha2);
        parts << QStringLiteral("qop=auth") << QStringLiteral("nc=") + nc << QStringLiteral("cnonce=\"%1\"").arg(cn);
    } else {
        response = md5Hex(ha1 + u':' + nonce + u':' + ha2);
    }
    parts << QStringLiteral("response=\"%1\"").arg(response);
    if (c.contains(QStringLiteral("opaque")))
        parts << QStringLiteral("opaque=\"%1\"").arg(c.value(QStringLiteral("opaque")));
    return QStringLiteral("Digest ") + parts.join(QStringLiteral(", "));
}

HttpHeaders OpdsClient::authHeaders(const QUrl &address, const QString &method)
{
    HttpHeaders headers;
    // Over plain http nothing goes out until the server's 401 has named its scheme, so a Digest server never
    // sees the password itself.
    if (!sendsCredentialsTo(address) || (!m_schemeNamed && address.scheme().toLower() != QLatin1String("https")))
        return headers;
    if (m_challenge) {
        headers.set(QStringLiteral("Authorization"), digestHeader(address, method));
    } else {
        const QByteArray pair = (m_credentials->username + u':' + m_credentials->password).toUtf8();
        headers.set(QStringLiteral("Authorization"), QStringLiteral("Basic ") + QString::fromLatin1(pair.toBase64()));
    }
    return headers;
}

// Once a Digest challenge is stored, the login in the result fits a GET of this address and no
// other. Before the first 401 over plain http it holds just the User-Agent.
HttpHeaders OpdsClient::headersFor(const QUrl &address)
{
    HttpHeaders headers{{QStringLiteral("User-Agent"), kOpdsUserAgent}};
    headers.merge(authHeaders(address, QStringLiteral("GET")));
    return headers;
}

// Turns error answers below 500 from exceptions back into plain responses, since authorised() has
// to read a 401 and check() or patchJson() judge the rest. Answers from 500 up and errors without
// an answer still throw.
QCoro::Task<HttpResponse> OpdsClient::send(RequestOptions request)
{
    try {
        auto task = m_http->fetch(std::move(request));
        co_return co_await std::move(task);
    } catch (const HttpRequestError &e) {
        if (e.kind() == HttpErrorKind::BadResponse && e.response() && e.response()->statusCode > 0
            && e.response()->statusCode < 500)
            co_return *e.response();
        throw;
    }
}

// Sends a request at most twice. The first try uses what is known so far, perhaps no login at all;
// a 401 from the login's own origin updates the scheme and challenge, and the second try is signed
// with them. This also covers a nonce the server no longer accepts, as its 401 brings a new one.
// The second answer is returned as it is, so another 401 reaches the caller.
QCoro::Task<HttpResponse> OpdsClient::authorised(QUrl address, QString method, Sender sender)
{
    const HttpHeaders first = authHeaders(address, method);
    auto firstTask = sender(first);
    HttpResponse response = co_await std::move(firstTask);
    if (response.statusCode != 401 || !sendsCredentialsTo(address))
        co_return response;
    const QString header = response.headers.value(QStringLiteral("www-authenticate")).value_or(QString());
    // Set before authHeaders() runs again, because over plain http that method adds no login until
    // this is true.
    m_schemeNamed = true;
    if (header.toLower().startsWith(QLatin1String("digest"))) {
        m_challenge = parseChallenge(header.mid(6));
        // A new nonce starts its own count, so the retry sends 00000001.
        m_nonceCount = 0;
    } else {
        // Any other scheme, or no header at all, falls back to Basic, so an older Digest challenge
        // has to go.
        m_challenge.reset();
    }
    const HttpHeaders signedHeaders = authHeaders(address, method);
    auto retry = sender(signedHeaders);
    co_return co_await std::move(retry);
}

QCoro::Task<HttpResponse> OpdsClient::get(QUrl address, ResponseType type, std::shared_ptr<CancelToken> cancel,
                                          std::optional<qint64> maxBytes)
{
    auto checked = checkResolvedTarget(address);
    co_await std::move(checked);
    Sender sender = [this, address, type, cancel, maxBytes](HttpHeaders headers) {
        RequestOptions request;
        request.method = QStringLiteral("GET");
        request.path = address.toString(QUrl::FullyEncoded);
        request.headers = headers;
        request.responseType = type;
        request.cancelToken = cancel;
        request.maxBodyBytes = maxBytes;
        // A page of a comic is a file: held to the floor only.
        if (type == ResponseType::Bytes)
            request.limits = m_fileLimits;
        return send(request);
    };
    const QString method = QStringLiteral("GET");
    auto task = authorised(address, method, std::move(sender));
    co_return co_await std::move(task);
}

// Accepts 200 alone; other answers, 204 included, throw. For a 401 the error carries whether a
// login was set, so that a missing login and a refused one can be told apart.
void OpdsClient::check(const HttpResponse &response) const
{
    if (response.statusCode == 200)
        return;
    if (response.statusCode == 401)
        throw ServerAuthRequired(m_credentials.has_value());
    throw HttpRequestError(HttpErrorKind::BadResponse, response.request, response,
                           QStringLiteral("HTTP %1").arg(response.statusCode));
}

QCoro::Task<OpdsFeed> OpdsClient::feed(QUrl address)
{
    auto task = get(address, ResponseType::Plain, nullptr, kMaxOpdsFeedBytes);
    const HttpResponse response = co_await std::move(task);
    check(response);
    co_return parseOpdsFeed(response.text(), response.finalUrl.isValid() ? response.finalUrl : address);
}

// Prefers the template in the feed itself and fetches the search description only when there is
// none. Without a template from either, the result is empty.
QCoro::Task<std::optional<QUrl>> OpdsClient::searchUrl(OpdsFeed feed, QString terms)
{
    std::optional<QString> tmpl = feed.searchTemplate;
    if (!tmpl && feed.searchDescription) {
        const QUrl description = *feed.searchDescription;
        auto task = get(description, ResponseType::Plain, nullptr, kMaxOpdsFeedBytes);
        const HttpResponse response = co_await std::move(task);
        check(response);
        tmpl = parseOpenSearchTemplate(response.text(),
                                       response.finalUrl.isValid() ? response.finalUrl : *feed.searchDescription);
    }
    if (!tmpl)
        co_return std::nullopt;
    co_return searchUri(*tmpl, terms);
}

QCoro::Task<bool> OpdsClient::patchJson(QUrl address, QJsonObject body)
{
    auto checked = checkResolvedTarget(address);
    co_await std::move(checked);
    Sender sender = [this, address, body](HttpHeaders headers) {
        RequestOptions request;
        request.method = QStringLiteral("PATCH");
        request.path = address.toString(QUrl::FullyEncoded);
        request.headers = headers;
        request.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        request.data = body;
        request.responseType = ResponseType::Plain;
        return send(request);
    };
    const QString method = QStringLiteral("PATCH");
    auto task = authorised(address, method, std::move(sender));
    const HttpResponse response = co_await std::move(task);
    co_return response.isSuccess();
}

QCoro::Task<> OpdsClient::download(OpdsEntry entry, QString targetPath, std::function<bool()> isCancelled,
                                   std::function<void(double)> onProgress)
{
    auto token = std::make_shared<CancelToken>();
    // Asks the caller and passes a yes on to the token, which is what stops a running transfer. It
    // is called from the timer, from progress events and between pages; an empty isCancelled
    // counts as no.
    auto cancelled = [isCancelled, token] {
        const bool yes = isCancelled && isCancelled();
        if (yes && !token->isCancelled())
            token->cancel(QStringLiteral("cancelled"));
        return yes;
    };
    // A server that stops sending gives no progress events, so the check also runs on its own.
    QTimer poll;
    poll.setInterval(250);
    QObject::connect(&poll, &QTimer::timeout, &poll, cancelled);
    poll.start();
    const auto best = entry.bestAcquisition();
    if (!best) {
        if (!entry.pageStream)
            throw NoLibraryFound(true);
        const OpdsPageStream stream = *entry.pageStream;
        std::function<bool()> check = cancelled;
        auto task = packPages(entry, stream, targetPath, onProgress, check, token);
        co_await std::move(task);
        co_return;
    }
    auto checked = checkResolvedTarget(best->url);
    co_await std::move(checked);
    const qint64 cap = BookLinkDownloadSettings::current().maxBytes;
    const QUrl address = best->url;
    Sender sender = [=, this](HttpHeaders headers) {
        RequestOptions request;
        request.method = QStringLiteral("GET");
        request.path = address.toString(QUrl::FullyEncoded);
        request.headers = headers;
        request.responseType = ResponseType::Bytes;
        request.cancelToken = token;
        request.downloadPath = targetPath;
        request.maxBodyBytes = cap;
        request.limits = m_fileLimits;
        request.onReceiveProgress = [cancelled, onProgress](qint64 received, qint64 total) {
            cancelled();
            if (total > 0 && onProgress)
                onProgress(double(received) / double(total));
        };
        return send(request);
    };
    const QString method = QStringLiteral("GET");
    auto task = authorised(address, method, std::move(sender));
    const HttpResponse response = co_await std::move(task);
    // An error answer may have been written to targetPath as well, so the file is removed before
    // check() throws.
    if (response.statusCode != 200) {
        QFile::remove(targetPath);
        check(response);
    }
}

// Fetches the pages one by one into a temporary folder and adds each to the archive, then adds
// ComicInfo.xml. libzip writes the archive in zip_close(), so an exception before that leaves no
// new archive at targetPath: ZipGuard discards what was gathered. The guard is declared after the
// folder and is therefore destroyed before it.
QCoro::Task<> OpdsClient::packPages(OpdsEntry entry, OpdsPageStream stream, QString targetPath,
                                    std::function<void(double)> onProgress, std::function<bool()> cancelled,
                                    std::shared_ptr<CancelToken> token)
{
    if (stream.count < 1 || stream.count > kComicMaxPages)
        throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                               QStringLiteral("The comic has more pages than a comic may have."));
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/opds_pages-XXXXXX"));
    if (!dir.isValid())
        throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                               QStringLiteral("Cannot create a folder for the pages."));
    // Page names are padded to the digits of the count: with 120 pages the first is 001, so
    // sorting by name keeps the reading order.
    const int width = int(QString::number(stream.count).size());
    int error = 0;
    ZipGuard zip{zip_open(QFile::encodeName(targetPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error)};
    if (!zip.zip)
        throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                               QStringLiteral("Cannot write ") + targetPath);
    auto addFile = [&](const QString &name, zip_source_t *source) {
        const zip_int64_t index = zip_file_add(zip.zip, name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        // On success the archive owns the source; after a failure it is still the caller's and is
        // freed here. A null source also ends here, as zip_file_add() refuses it.
        if (index < 0) {
            zip_source_free(source);
            throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                                   QStringLiteral("Cannot write ") + targetPath);
        }
        zip_set_file_compression(zip.zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    };
    for (int i = 0; i < stream.count; ++i) {
        QString pageUrl = stream.urlTemplate;
        // Page numbers in the request start at 0, while the names in the archive start at 1.
        pageUrl.replace(QLatin1String("{pageNumber}"), QString::number(i)).replace(QLatin1String("{maxWidth}"), QLatin1String("2400"));
        const QUrl address(pageUrl);
        if (cancelled())
            throw cancelledError(address);
        auto task = get(address, ResponseType::Bytes, token, kComicMaxPageBytes);
        const HttpResponse response = co_await std::move(task);
        check(response);
        const QString pagePath = dir.filePath(QStringLiteral("p") + QString::number(i));
        {
            // The inner block closes the file, and so flushes it, before libzip reads it by path.
            // A short write counts as a failure.
            QFile page(pagePath);
            if (!page.open(QIODevice::WriteOnly) || page.write(response.body) != response.body.size())
                throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                                       QStringLiteral("Cannot write ") + pagePath);
        }
        const QString name = QStringLiteral("%1").arg(i + 1, width, 10, QLatin1Char('0')) + imageExt(response.body);
        zip_error_t zerr;
        zip_error_init(&zerr);
        zip_source_t *source = zip_source_file_create(QFile::encodeName(pagePath).constData(), 0, -1, &zerr);
        zip_error_fini(&zerr);
        if (!source)
            throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                                   QStringLiteral("Cannot read ") + pagePath);
        addFile(name, source);
        // Counts pages, not bytes: 30 of 120 gives 0.25. The value reaches 1 before zip_close()
        // has written the archive.
        if (onProgress)
            onProgress(double(i + 1) / double(stream.count));
    }
    // zip_source_buffer() does not copy these bytes, so info has to live until zip_close() is
    // done.
    const QByteArray info = comicInfo(entry).toUtf8();
    zip_source_t *infoSource = zip_source_buffer(zip.zip, info.constData(), zip_uint64_t(info.size()), 0);
    addFile(QStringLiteral("ComicInfo.xml"), infoSource);
    // The page files are read while the archive is written, so they go with the folder only afterwards.
    const int closed = zip_close(zip.zip);
    if (closed != 0)
        throw HttpRequestError(HttpErrorKind::Other, RequestOptions{}, std::nullopt,
                               QStringLiteral("Cannot write ") + targetPath);
    // zip_close() frees the archive only on success, so the guard is disarmed here and not before
    // the check above.
    zip.zip = nullptr;
}

// Looks at the leading bytes, not at the server's content type. Each test checks the length before
// it reads; data that is too short or unknown is named .jpg.
QString OpdsClient::imageExt(const QByteArray &b)
{
    auto at = [&](int i) { return quint8(b.at(i)); };
    if (b.size() >= 4 && at(0) == 0xFF && at(1) == 0xD8)
        return QStringLiteral(".jpg");
    if (b.size() >= 5 && at(0) == 0x89 && at(1) == 0x50)
        return QStringLiteral(".png");
    if (b.size() > 12 && b.at(8) == 'W' && b.at(9) == 'E' && b.at(10) == 'B')
        return QStringLiteral(".webp");
    if (b.size() >= 4 && b.at(0) == 'G' && b.at(1) == 'I')
        return QStringLiteral(".gif");
    return QStringLiteral(".jpg");
}

QString OpdsClient::comicInfo(const OpdsEntry &entry)
{
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), QStringLiteral("<ComicInfo>"),
                      QStringLiteral("  <Title>") + xmlEscape(entry.title) + QStringLiteral("</Title>")};
    if (entry.author)
        lines << QStringLiteral("  <Writer>") + xmlEscape(*entry.author) + QStringLiteral("</Writer>");
    if (entry.summary)
        lines << QStringLiteral("  <Summary>") + xmlEscape(*entry.summary) + QStringLiteral("</Summary>");
    lines << QStringLiteral("</ComicInfo>");
    return lines.join(u'\n');
}

// The first match wins. Calibre is looked for in the Server header and the title; calibre-web
// contains that word too, so it is told apart inside that branch. Komga and Kavita are known by
// path or title, and anything else is plain opds.
QString OpdsClient::guessKind(const HttpResponse &response, const OpdsFeed &feed)
{
    const QString server = response.headers.value(QStringLiteral("server")).value_or(QString()).toLower();
    const QString path = response.finalUrl.path().toLower();
    const QString title = feed.title.toLower();
    const QString body = response.text();
    if (server.contains(QLatin1String("calibre")) || title.contains(QLatin1String("calibre")))
        return body.contains(QLatin1String("calibre-web")) || title.contains(QLatin1String("calibre-web"))
                   ? QStringLiteral("calibre-web")
                   : QStringLiteral("calibre");
    if (path.contains(QLatin1String("/opds/v1.2")) || path.contains(QLatin1String("/opds/v2/"))
        || title.contains(QLatin1String("komga")))
        return QStringLiteral("komga");
    if (path.contains(QLatin1String("/api/opds/")) || title.contains(QLatin1String("kavita")))
        return QStringLiteral("kavita");
    return QStringLiteral("opds");
}

// Tries the candidate addresses in order and returns the first that parses as a feed. A 401 is
// remembered while the rest are tried: 401 then a feed returns the feed, 401 then 404 throws the
// sign-in error. Without a 401, NoLibraryFound carries what was learned on the way. Unlike in
// checkCredentialTarget(), an insecure remote address is refused here even with no login set.
QCoro::Task<ProbeResult> OpdsClient::probe(QUrl address)
{
    if (ServerAddress::isInsecureRemote(address))
        throw InsecureRemoteServer();
    bool answered = false;
    bool tooSlow = false;
    bool stalled = false;
    std::optional<ServerAuthRequired> authFailure;
    for (const QUrl &candidate : ServerAddress::probeCandidates(address)) {
        std::optional<HttpResponse> response;
        try {
            auto task = get(candidate, ResponseType::Plain, nullptr, kMaxOpdsFeedBytes);
            response = co_await std::move(task);
        } catch (const HttpRequestError &e) {
            if (e.kind() == HttpErrorKind::BadResponse) {
                answered = true;
                continue;
            }
            tooSlow = tooSlow || e.isTooSlow();
            stalled = stalled || (e.headArrived() && !e.isTooSlow() && !e.isCancelled());
            // No candidate has answered yet, so the host itself is taken to be out of reach and
            // the others are skipped. After an earlier answer the failure counts for this
            // candidate alone.
            if (!answered)
                break;
            continue;
        }
        answered = true;
        if (response->statusCode == 401) {
            authFailure.emplace(m_credentials.has_value());
            continue;
        }
        if (response->statusCode != 200)
            continue;
        try {
            const QUrl base = response->finalUrl.isValid() ? response->finalUrl : candidate;
            OpdsFeed found = parseOpdsFeed(response->text(), base);
            const QString kind = guessKind(*response, found);
            co_return ProbeResult{std::move(found), kind};
        } catch (const NotOpdsFeed &) {
            continue;
        }
    }
    if (authFailure)
        throw *authFailure;
    throw NoLibraryFound(answered, tooSlow, stalled);
}

#include "opds_client.moc"
