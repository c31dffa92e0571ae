#include "features/byo/webview/web_html_fetcher.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/network/http_types.h"
#include "core/webview/web_view.h"
#include "features/byo/data/html_snoop.h"
#include "shared/utils/source_url.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

const QString kTag = QStringLiteral("HtmlFetcher");
const QString kChannel = QStringLiteral("__velmoraFetchHost");
constexpr std::chrono::milliseconds kPoll(25);

QUrl webAddress(const QString &address)
{
    const QUrl url(normalizeSourceUrl(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        throw std::invalid_argument("HtmlFetcher: only http and https pages are loaded");
    logLine(kTag, QStringLiteral("load host=") + url.host());
    return url;
}

// A value as a JavaScript literal: JSON text, so nothing in it can end the string it sits in.
QString jsLiteral(const QJsonValue &value)
{
    const QJsonArray wrapped{value};
    const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

struct Enqueue {
    std::deque<std::coroutine_handle<>> &queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { queue.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

struct WebHtmlFetcher::Lock {
    WebHtmlFetcher *owner;
    ~Lock() { owner->release(); }
};

WebHtmlFetcher::WebHtmlFetcher(Limits limits) : m_limits(limits) {}
WebHtmlFetcher::WebHtmlFetcher() : WebHtmlFetcher(Limits{}) {}
WebHtmlFetcher::~WebHtmlFetcher() = default;

QString WebHtmlFetcher::challengeKind(const QString &html)
{
    // Per kind, markers seen in the check pages sites serve; the first kind that matches wins.
    struct Marker {
        const char *kind;
        const char *text;
    };
    static const Marker kMarkers[] = {
        {"block", "<title>Attention Required!"},
        {"block", "cf-error-details"},
        {"interactive", "challenge-platform"},
        {"interactive", "cf-turnstile"},
        {"autoStuck", "<title>Just a moment...</title>"},
        {"autoStuck", "Checking your browser before accessing"},
    };
    const QStringView head = QStringView(html).left(65536);
    for (const Marker &marker : kMarkers) {
        if (head.contains(QLatin1String(marker.text), Qt::CaseInsensitive))
            return QString::fromLatin1(marker.kind);
    }
    return QString();
}

bool WebHtmlFetcher::hasWarmCookiesFor(const QString &url) const
{
    const QString host = QUrl(url).host().toLower();
    return !host.isEmpty() && m_warmHosts.contains(host);
}

void installWebHtmlFetcher(QObject *window)
{
    auto fetcher = std::make_unique<WebHtmlFetcher>();
    fetcher->setOverlayHost(window);
    AppScope::instance().set<HtmlFetcher>(std::move(fetcher));
}

void WebHtmlFetcher::requireOverlay(const char *operation) const
{
    if (!m_overlay || (m_hostSet && !m_overlayHost))
        throw std::logic_error(QStringLiteral("HtmlFetcher.%1: no root overlay available").arg(QLatin1String(operation)).toStdString());
}

WebViewController &WebHtmlFetcher::controller()
{
    if (!m_controller) {
        m_controller = std::make_unique<WebViewController>();
        auto delegate = std::make_shared<WebViewNavigationDelegate>();
        delegate->onPageStarted = [this](const QString &) {
            m_loaded = false;
            m_loadError.clear();
        };
        delegate->onPageFinished = [this](const QString &) { m_loaded = true; };
        delegate->onWebResourceError = [this](const WebViewResourceError &error) {
            if (error.isForMainFrame)
                m_loadError = error.description;
        };
        m_controller->setNavigationDelegate(delegate);
        WebViewJavaScriptChannel channel;
        channel.name = kChannel;
        channel.onMessage = [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            const quint64 id = quint64(message.value(QStringLiteral("id")).toDouble(-1));
            m_answers.insert(id, message);
        };
        auto add = m_controller->addJavaScriptChannel(channel);
        Q_UNUSED(add);
    }
    return *m_controller;
}

QCoro::Task<> WebHtmlFetcher::acquire(quint64 epoch)
{
    if (m_busy) {
        co_await Enqueue{m_waiting};
    }
    m_busy = true;
    if (epoch != m_epoch) {
        release();
        throw HtmlFetchCancelledException(QStringLiteral("superseded"));
    }
}

void WebHtmlFetcher::release()
{
    m_busy = false;
    if (!m_waiting.empty()) {
        const auto next = m_waiting.front();
        m_waiting.pop_front();
        m_busy = true;
        next.resume();
    }
}

void WebHtmlFetcher::checkEpoch(quint64 epoch) const
{
    if (epoch != m_epoch)
        throw HtmlFetchCancelledException(QStringLiteral("superseded"));
}

void WebHtmlFetcher::shutdown()
{
    ++m_epoch;
    logLine(kTag, QStringLiteral("shutdown — fetches under way are superseded"));
    if (m_visible)
        m_visible->abandon(QStringLiteral("superseded"));
    if (m_controller) {
        auto park = m_controller->loadRequest(WebViewLoadRequest{QUrl(QStringLiteral("about:blank")), QStringLiteral("get"), {}});
        Q_UNUSED(park);
    }
}

QCoro::Task<> WebHtmlFetcher::load(QUrl url, std::chrono::milliseconds timeout, quint64 epoch, const QString &timeoutText)
{
    WebViewController &page = controller();
    m_loaded = false;
    m_loadError.clear();
    QElapsedTimer timer;
    timer.start();
    auto start = page.loadRequest(WebViewLoadRequest{url, QStringLiteral("get"), {}});
    co_await start;
    while (!m_loaded && m_loadError.isEmpty()) {
        checkEpoch(epoch);
        if (timer.elapsed() > timeout.count())
            throw std::runtime_error(timeoutText.toStdString());
        auto pause = QCoro::sleepFor(kPoll);
        co_await pause;
    }
    if (!m_loadError.isEmpty())
        throw std::runtime_error(("WebView main-frame error: " + m_loadError).toStdString());
    auto settle = QCoro::sleepFor(m_limits.settle);
    co_await settle;
    checkEpoch(epoch);
}

QCoro::Task<QJsonObject> WebHtmlFetcher::ask(QString script, std::chrono::milliseconds timeout, quint64 epoch, const QString &timeoutText)
{
    const quint64 id = ++m_nextId;
    const QString wrapped = QStringLiteral("(function(){var __id=%1;var __post=function(o){o.id=__id;%2.postMessage(JSON.stringify(o));};"
                                           "try{%3}catch(e){__post({ok:false,error:String(e)});}})();")
                                .arg(QString::number(id), kChannel, script);
    QElapsedTimer timer;
    timer.start();
    auto run = controller().runJavaScript(wrapped);
    co_await run;
    while (!m_answers.contains(id)) {
        checkEpoch(epoch);
        if (timer.elapsed() > timeout.count())
            throw std::runtime_error(timeoutText.toStdString());
        auto pause = QCoro::sleepFor(kPoll);
        co_await pause;
    }
    co_return m_answers.take(id);
}

QCoro::Task<QString> WebHtmlFetcher::fetchHidden(QString address, bool renderable)
{
    Q_UNUSED(renderable); // the hidden page always renders: it is a full page with no view
    requireOverlay("fetchHidden");
    const QUrl url = webAddress(address);
    const quint64 epoch = m_epoch;
    auto turn = acquire(epoch);
    co_await turn;
    Lock lock{this};
    auto loading = load(url, m_limits.pageTimeout, epoch, QStringLiteral("fetchHidden timeout after %1s").arg(m_limits.pageTimeout.count() / 1000));
    co_await loading;
    auto read = controller().runJavaScriptReturningResult(QStringLiteral("document.documentElement.outerHTML"));
    const QString html = (co_await read).toString();
    checkEpoch(epoch);
    const QString kind = challengeKind(html);
    if (!kind.isEmpty())
        throw CloudflareChallengeException(url.toString(), kind);
    if (html.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error(QStringLiteral("HtmlFetcher: document of %1 characters is oversized").arg(html.size()).toStdString());
    markWarm(url);
    co_return html;
}

QCoro::Task<QByteArray> WebHtmlFetcher::fetchImageBytes(QString address)
{
    requireOverlay("fetchImageBytes");
    const QUrl url = webAddress(address);
    const quint64 epoch = m_epoch;
    auto turn = acquire(epoch);
    co_await turn;
    Lock lock{this};
    const QString timeoutText = QStringLiteral("fetchImageBytes timeout after %1s").arg(m_limits.imageTimeout.count() / 1000);
    auto loading = load(url, m_limits.imageTimeout, epoch, timeoutText);
    co_await loading;
    const QString script = QStringLiteral(
        "fetch(%1,{credentials:'include',cache:'force-cache'}).then(function(r){"
        "if(!r.ok){__post({ok:false,error:'http_'+r.status});return;}"
        "return r.arrayBuffer().then(function(b){if(!b.byteLength){__post({ok:false,error:'empty_buffer'});return;}"
        "if(b.byteLength>%2){__post({ok:false,error:'too_large'});return;}"
        "var u=new Uint8Array(b),s='',i;for(i=0;i<u.length;i+=32768){s+=String.fromCharCode.apply(null,u.subarray(i,i+32768));}"
        "__post({ok:true,data:btoa(s)});});}).catch(function(e){__post({ok:false,error:String(e)});});")
                               .arg(jsLiteral(url.toString()))
                               .arg(ByoHtmlService::kMaxCoverBytes);
    auto asking = ask(script, m_limits.imageTimeout, epoch, timeoutText);
    const QJsonObject answer = co_await asking;
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw std::runtime_error(("Image fetch failed: " + answer.value(QStringLiteral("error")).toString()).toStdString());
    const QByteArray bytes = QByteArray::fromBase64(answer.value(QStringLiteral("data")).toString().toLatin1());
    if (bytes.isEmpty())
        throw std::runtime_error("Image fetch returned empty bytes");
    markWarm(url);
    co_return bytes;
}

QCoro::Task<QString> WebHtmlFetcher::fetchListApiHidden(QString pageUrl, QString listApiUrl, QString method,
                                                        QMap<QString, QString> headers, QJsonObject body)
{
    requireOverlay("fetchListApiHidden");
    const QUrl page = webAddress(pageUrl);
    const QUrl api = webAddress(listApiUrl);
    const quint64 epoch = m_epoch;
    auto turn = acquire(epoch);
    co_await turn;
    Lock lock{this};
    const QString timeoutText = QStringLiteral("fetchListApiHidden timeout after %1s").arg(m_limits.pageTimeout.count() / 1000);
    auto loading = load(page, m_limits.pageTimeout, epoch, timeoutText);
    co_await loading;
    QJsonObject headerObject;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerObject.insert(it.key(), it.value());
    const QString upper = method.toUpper();
    const bool sendsBody = upper != QLatin1String("GET") && upper != QLatin1String("HEAD");
    const QString script = QStringLiteral(
        "var init={method:%1,headers:%2,credentials:'include'};if(%3){init.body=JSON.stringify(%4);}"
        "fetch(%5,init).then(function(r){return r.text().then(function(t){"
        "if(!r.ok){__post({ok:false,error:'http_'+r.status});}else{__post({ok:true,data:t});}});})"
        ".catch(function(e){__post({ok:false,error:String(e)});});")
                               .arg(jsLiteral(upper), jsLiteral(headerObject), sendsBody ? QStringLiteral("true") : QStringLiteral("false"),
                                    jsLiteral(body), jsLiteral(api.toString()));
    auto asking = ask(script, m_limits.pageTimeout, epoch, timeoutText);
    const QJsonObject answer = co_await asking;
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw ListApiException(QStringLiteral("list api failed: ") + answer.value(QStringLiteral("error")).toString());
    const QString text = answer.value(QStringLiteral("data")).toString();
    if (text.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error("HtmlFetcher: list answer is oversized");
    markWarm(page);
    co_return text;
}

QCoro::Task<QString> WebHtmlFetcher::fetchVisible(QString address)
{
    if (!m_overlay || (m_hostSet && !m_overlayHost))
        throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    const QUrl url = webAddress(address);
    const quint64 epoch = m_epoch;
    auto turn = acquire(epoch);
    co_await turn;
    Lock lock{this};
    VisiblePageFetch fetch(url, m_limits.visible, &WebHtmlFetcher::challengeKind);
    std::unique_ptr<QObject> dialog = m_presenter ? m_presenter(fetch, m_overlayHost.data()) : nullptr;
    if (!dialog)
        throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    m_visible = &fetch;
    fetch.start();
    if (!fetch.isDone()) {
        auto finished = qCoro(&fetch, &VisiblePageFetch::done);
        co_await finished;
    }
    m_visible = nullptr;
    dialog.reset();
    if (const auto &html = fetch.html()) {
        markWarm(url);
        co_return *html;
    }
    if (fetch.failure().startsWith(QLatin1String("oversized")))
        throw std::length_error(QStringLiteral("HtmlFetcher: document of %1 characters is oversized")
                                    .arg(fetch.failure().section(u':', 1))
                                    .toStdString());
    throw HtmlFetchCancelledException(fetch.failure());
}
