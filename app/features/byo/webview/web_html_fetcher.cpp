/*
 * Fetches web pages through web views and returns HTML, image bytes or API answers, or carries out
 * a sign-in. Hidden fetches share one lazily made view, while visible ones get a view of their own
 * inside a dialog; both take the same turn, so one page fetch runs at a time and the others wait
 * in order. A hidden run loads, settles and then reads the document or runs a script whose answer
 * comes back over a JavaScript channel under an id. Shutdown raises an epoch number, and work
 * begun under the old one ends as superseded at its next check.
 */
#include "features/byo/webview/web_html_fetcher.h"

#include "core/logging/log.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/network/http_types.h"
#include "core/webview/web_view.h"
#include "features/byo/data/html_snoop.h"
#include "features/byo/domain/site_markers.h"
#include "features/byo/webview/page_request.h"
#include "l10n/gen/keys/byo.h"
#include "l10n/gen/keys/wtr.h"
#include "l10n/localizations.h"
#include "shared/utils/source_url.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonDocument>

namespace {

const QString kTag = QStringLiteral("HtmlFetcher");
const QString kChannel = QStringLiteral("__velmoraFetchHost");
constexpr std::chrono::milliseconds kPoll(25);

// Judges the address after normalizeSourceUrl and throws std::invalid_argument unless it is http
// or https with a host, so no view is touched for anything else. Only the host is logged, which
// keeps paths and queries out of the log.
QUrl webAddress(const QString &address)
{
    const QUrl url(normalizeSourceUrl(address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        throw std::invalid_argument("HtmlFetcher: only http and https pages are loaded");
    logLine(kTag, QStringLiteral("load host=") + url.host());
    return url;
}

using PageRequest::jsLiteral;

// Awaitable that parks the coroutine at the end of the queue. It always suspends, and release() is
// what resumes it, so it must be awaited only while another fetch holds the turn.
struct Enqueue {
    std::deque<std::coroutine_handle<>> &queue;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) { queue.push_back(handle); }
    void await_resume() const noexcept {}
};

} // namespace

// Holds the turn for as long as it lives: its destructor hands the turn on, also when an exception
// unwinds the fetch. Create one only after acquire() has returned.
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
    // Order matters: a page with both cf-error-details and challenge-platform is a block, and a
    // "Just a moment" page that also contains challenge-platform is interactive, not autoStuck.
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
    // The exact opposite of visibleAvailable(). A host that was set and has since gone counts as
    // no overlay, while one that was never set does not.
    if (!m_overlay || (m_hostSet && !m_overlayHost))
        throw std::logic_error(QStringLiteral("HtmlFetcher.%1: no root overlay available").arg(QLatin1String(operation)).toStdString());
}

WebViewController &WebHtmlFetcher::controller()
{
    // Made on first use and then kept for later hidden fetches, so m_loaded, m_loadError and
    // m_finishedUrl belong to whichever of them has the turn.
    if (!m_controller) {
        m_controller = std::make_unique<WebViewController>();
        // The page has no view, so the engine would treat it as a background tab and slow its timers to about
        // one run a second: pages that render their text from scripts would not finish within the fetch limits.
        // It counts as shown, as the overlay's view would be.
        m_controller->setShownWithoutView(true);
        auto delegate = std::make_shared<WebViewNavigationDelegate>();
        delegate->onPageStarted = [this](const QString &) {
            m_loaded = false;
            m_loadError.clear();
        };
        delegate->onPageFinished = [this](const QString &url) {
            m_loaded = true;
            m_finishedUrl = QUrl(url);
        };
        delegate->onWebResourceError = [this](const WebViewResourceError &error) {
            if (error.isForMainFrame)
                m_loadError = error.description;
        };
        m_controller->setNavigationDelegate(delegate);
        WebViewJavaScriptChannel channel;
        channel.name = kChannel;
        // Answers are filed under the id that ask() wrote into its script, so one that comes late
        // cannot be taken for the answer to a later request.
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

// Waits for the turn if another fetch holds it. The epoch is the caller's from before the wait: if
// shutdown() raised it from 3 to 4 meanwhile, the turn is passed on and the fetch ends as
// superseded.
QCoro::Task<> WebHtmlFetcher::acquire(quint64 epoch)
{
    if (m_busy) {
        Enqueue turn{m_waiting};
        co_await turn;
    }
    m_busy = true;
    if (epoch != m_epoch) {
        // No Lock exists yet at this point, so the turn has to be handed on by hand; otherwise
        // m_busy would stay set and later fetches would wait for good.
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
        // Set again before resuming, because resume() runs the next fetch inside this call and a
        // fetch started meanwhile must queue behind it.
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
    // Raised first, since abandoning the visible fetch may continue its coroutine at once, and
    // that has to see the new epoch already.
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
    auto loading = load(url, timeout, m_limits.settle, epoch, timeoutText);
    co_await loading;
}

// Loads and settles a page in the hidden view. The timeout covers only the load; the settle time
// comes on top. timeoutText is a reference held across suspensions, so the caller must keep it
// alive until the task ends, as openHidden() does with its run.
QCoro::Task<> WebHtmlFetcher::load(QUrl url, std::chrono::milliseconds timeout, std::chrono::milliseconds settleTime, quint64 epoch,
                                   const QString &timeoutText)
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
            throw HtmlFetchTimeoutException(timeoutText);
        auto pause = QCoro::sleepFor(kPoll);
        co_await pause;
    }
    if (!m_loadError.isEmpty())
        throw std::runtime_error(("WebView main-frame error: " + m_loadError).toStdString());
    auto settle = QCoro::sleepFor(settleTime);
    co_await settle;
    // The loop can end on a page that finished after the last epoch test, and shutdown() may come
    // during the settle time, so the epoch is tested once more.
    checkEpoch(epoch);
}

// Common opening of a hidden fetch: takes the turn, loads the page and returns the run that owns
// the turn. The caller has to keep the returned run until its last use of the view, since dropping
// it lets the next fetch navigate away. If loading throws, the local run releases the turn.
QCoro::Task<WebHtmlFetcher::HiddenRun> WebHtmlFetcher::openHidden(QString operation, QUrl url,
                                                                std::chrono::milliseconds timeout,
                                                                std::optional<std::chrono::milliseconds> settle)
{
    HiddenRun run;
    // Read before the wait for the turn, so a shutdown() during that wait is noticed by acquire().
    run.epoch = m_epoch;
    auto turn = acquire(run.epoch);
    co_await turn;
    run.lock.reset(new Lock{this});
    // The clock starts with the turn, so time spent in the queue does not count against limits
    // measured from it.
    run.since.start();
    run.timeoutText = QStringLiteral("%1 timeout after %2s").arg(operation).arg(timeout.count() / 1000);
    auto loading = load(url, timeout, settle.value_or(m_limits.settle), run.epoch, run.timeoutText);
    co_await loading;
    co_return run;
}

// Runs a script that reports through __post(object) and polls until the answer with its id is
// there. The script may answer later from a promise; a synchronous throw is turned into an answer
// with ok false, so the caller does not wait out the timeout for it.
QCoro::Task<QJsonObject> WebHtmlFetcher::ask(QString script, std::chrono::milliseconds timeout, quint64 epoch, const QString &timeoutText)
{
    const quint64 id = ++m_nextId;
    // One arg() call with three texts replaces the markers in a single pass. With chained calls, a
    // %2F in an address inside the script could be taken for the marker %2.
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
            throw HtmlFetchTimeoutException(timeoutText);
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
    auto open = openHidden(QStringLiteral("fetchHidden"), url, m_limits.pageTimeout);
    const HiddenRun run = co_await open;
    auto read = readPage(url.toString(), run.epoch);
    const QString html = co_await read;
    markWarm(url);
    co_return html;
}

// Returns the document as it stands now, refusing one over kMaxHtmlChars and, unless the caller
// judges such pages itself, a site check. The challenge is tested first, so a check page is
// reported as such whatever its size.
QCoro::Task<QString> WebHtmlFetcher::readPage(QString url, quint64 epoch, bool refuseChallenge)
{
    auto read = controller().runJavaScriptReturningResult(QStringLiteral("document.documentElement.outerHTML"));
    const QString html = (co_await read).toString();
    checkEpoch(epoch);
    const QString kind = refuseChallenge ? challengeKind(html) : QString();
    if (!kind.isEmpty())
        throw CloudflareChallengeException(url, kind);
    if (html.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error(QStringLiteral("HtmlFetcher: document of %1 characters is oversized").arg(html.size()).toStdString());
    co_return html;
}

// Opening the image address itself first puts the script on the image's own origin, unless it
// redirects, so fetch() may read the bytes and send cookies along.
QCoro::Task<QByteArray> WebHtmlFetcher::fetchImageBytes(QString address)
{
    requireOverlay("fetchImageBytes");
    const QUrl url = webAddress(address);
    auto open = openHidden(QStringLiteral("fetchImageBytes"), url, m_limits.imageTimeout);
    const HiddenRun run = co_await open;
    // Bytes travel as base64 because the channel carries text. They are turned into characters in
    // slices of 32768, since apply() takes a limited number of arguments: 100000 bytes make four
    // slices, the last of 1696. The size limit is tested in the page, before the encoding.
    const QString script = QStringLiteral(
        "fetch(%1,{credentials:'include',cache:'force-cache'}).then(function(r){"
        "if(!r.ok){__post({ok:false,error:'http_'+r.status});return;}"
        "return r.arrayBuffer().then(function(b){if(!b.byteLength){__post({ok:false,error:'empty_buffer'});return;}"
        "if(b.byteLength>%2){__post({ok:false,error:'too_large'});return;}"
        "var u=new Uint8Array(b),s='',i;for(i=0;i<u.length;i+=32768){s+=String.fromCharCode.apply(null,u.subarray(i,i+32768));}"
        "__post({ok:true,data:btoa(s)});});}).catch(function(e){__post({ok:false,error:String(e)});});")
                               .arg(jsLiteral(url.toString()), QString::number(ByoHtmlService::kMaxCoverBytes));
    auto asking = ask(script, m_limits.imageTimeout, run.epoch, run.timeoutText);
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
    auto open = openHidden(QStringLiteral("fetchListApiHidden"), page, m_limits.pageTimeout);
    const HiddenRun run = co_await open;
    // The script runs in the page just loaded, so its request goes out from that page's origin and
    // not from the application.
    const QString script = PageRequest::listApiScript(method, headers, body, api);
    auto asking = ask(script, m_limits.pageTimeout, run.epoch, run.timeoutText);
    const QJsonObject answer = co_await asking;
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw ListApiException(QStringLiteral("list api failed: ") + answer.value(QStringLiteral("error")).toString());
    const QString text = answer.value(QStringLiteral("data")).toString();
    if (text.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error("HtmlFetcher: list answer is oversized");
    markWarm(page);
    co_return text;
}

QCoro::Task<WebViewRawResponse> WebHtmlFetcher::fetchRawFromPageContext(std::optional<QString> body,
                                                                        QList<QPair<QString, QString>> headers, QString method,
                                                                        QString pageUrl, QString url)
{
    requireOverlay("fetchRawFromPageContext");
    const QUrl page = webAddress(pageUrl);
    const QUrl target = webAddress(url);
    auto open = openHidden(QStringLiteral("fetchRawFromPageContext"), page, m_limits.rawPage, m_limits.rawSettle);
    const HiddenRun run = co_await open;
    const QString script = PageRequest::rawFetchScript(method, headers, body, target, page.host(), kMaxRawBytes);
    auto asking = ask(script, m_limits.rawAnswer, run.epoch, run.timeoutText);
    const QJsonObject answer = co_await asking;
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw WebViewRawFetchException(answer.value(QStringLiteral("error")).toString(QStringLiteral("no answer")).toStdString());
    WebViewRawResponse response;
    response.status = answer.value(QStringLiteral("status")).toInt(0);
    response.finalUrl = answer.value(QStringLiteral("url")).toString(target.toString());
    response.body = QByteArray::fromBase64(answer.value(QStringLiteral("b64")).toString().toLatin1());
    if (answer.value(QStringLiteral("type")).isString())
        response.contentType = answer.value(QStringLiteral("type")).toString();
    // The page states how many bytes it sent; a missing size reads as -1 and so never matches. An
    // answer that states 1000 bytes and decodes to 900 is refused rather than passed on cut short.
    if (response.body.size() != qint64(answer.value(QStringLiteral("size")).toDouble(-1)))
        throw WebViewRawFetchException("the answer did not arrive whole");
    markWarm(page);
    co_return response;
}

// The dialog goes into the caller's pointer rather than a local one, so it stays open after this
// returns and the caller decides when it closes.
QCoro::Task<> WebHtmlFetcher::runVisible(VisiblePageFetch &fetch, std::unique_ptr<QObject> &dialog)
{
    dialog = m_presenter ? m_presenter(fetch, m_overlayHost.data()) : nullptr;
    if (!dialog)
        throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    // Lets shutdown() reach the fetch; cleared once it is done, because the fetch belongs to the
    // session and may be destroyed afterwards.
    m_visible = &fetch;
    fetch.start();
    // done is emitted once; had the fetch ended inside start(), waiting for the signal would never
    // return.
    if (!fetch.isDone()) {
        auto finished = nextSignal(&fetch, &VisiblePageFetch::done);
        co_await finished;
    }
    m_visible = nullptr;
}

// What a visible fetch keeps while its caller works with the result. Members are destroyed in
// reverse order, so the dialog closes first, then the fetch it shows goes, and the turn is handed
// on last; keep the lock as the first member.
struct WebHtmlFetcher::VisibleSession {
    Lock lock;
    quint64 epoch;
    std::unique_ptr<VisiblePageFetch> fetch;
    std::unique_ptr<QObject> dialog;
};

// Returns once the dialog's fetch has ended, whether well or not: a cancel or an abandon is no
// exception here but a session without html(), which callers must test.
QCoro::Task<std::unique_ptr<WebHtmlFetcher::VisibleSession>> WebHtmlFetcher::openVisible(
    QUrl url, VisiblePageFetch::Limits limits, std::function<void(VisiblePageFetch &)> prepare)
{
    if (!visibleAvailable())
        throw HtmlFetchCancelledException(QStringLiteral("no_navigator"));
    const quint64 epoch = m_epoch;
    auto turn = acquire(epoch);
    co_await turn;
    // Lock{this} is built directly inside the aggregate, without a temporary whose destructor
    // would release the turn early.
    std::unique_ptr<VisibleSession> session(new VisibleSession{
        Lock{this}, epoch, std::make_unique<VisiblePageFetch>(url, limits, &WebHtmlFetcher::challengeKind), nullptr});
    // The ready test, texts and chapter flag have to be set before the dialog is made, since it
    // sees title and hint as constant properties.
    if (prepare)
        prepare(*session->fetch);
    auto shown = runVisible(*session->fetch, session->dialog);
    co_await shown;
    co_return session;
}

// Turns the failure text back into an exception. For oversized:6000000 the part after the colon,
// 6000000, goes into the message; a user's cancel becomes the reason the caller chose; other
// texts, such as superseded, pass through.
void WebHtmlFetcher::throwVisibleFailure(const VisiblePageFetch &fetch, const QString &cancelledReason)
{
    if (fetch.failure().startsWith(QLatin1String("oversized")))
        throw std::length_error(QStringLiteral("HtmlFetcher: document of %1 characters is oversized")
                                    .arg(fetch.failure().section(u':', 1))
                                    .toStdString());
    if (fetch.failure() == QLatin1String("user_cancelled"))
        throw HtmlFetchCancelledException(cancelledReason);
    throw HtmlFetchCancelledException(fetch.failure());
}

bool WebHtmlFetcher::visibleAvailable() const
{
    return m_overlay && (!m_hostSet || m_overlayHost);
}

QCoro::Task<QString> WebHtmlFetcher::fetchVisible(QString address)
{
    const QUrl url = webAddress(address);
    auto open = openVisible(url, m_limits.visible);
    const std::unique_ptr<VisibleSession> session = co_await open;
    session->dialog.reset();
    if (!session->fetch->html())
        throwVisibleFailure(*session->fetch, QStringLiteral("user_cancelled"));
    markWarm(url);
    co_return *session->fetch->html();
}

QCoro::Task<QString> WebHtmlFetcher::fetchVisibleListApi(QString pageUrl, QString listApiUrl, QString method,
                                                         QMap<QString, QString> headers, QJsonObject body)
{
    const QUrl page = webAddress(pageUrl);
    const QUrl api = webAddress(listApiUrl);
    auto open = openVisible(page, m_limits.visible);
    const std::unique_ptr<VisibleSession> session = co_await open;
    if (!session->fetch->html())
        throwVisibleFailure(*session->fetch, QStringLiteral("user_cancelled"));
    markWarm(page);
    // The request runs from the page the user got through, while the dialog still shows it.
    const QString timeoutText = QStringLiteral("fetchVisibleListApi timeout after %1s").arg(m_limits.pageTimeout.count() / 1000);
    // The visible fetch is over by now, so shutdown() can no longer end this work by abandoning
    // it; the request is given the epoch test instead.
    std::function<void()> check = [this, epoch = session->epoch] { checkEpoch(epoch); };
    auto request = PageRequest::run(session->fetch->controller(), PageRequest::listApiScript(method, headers, body, api),
                                    m_limits.pageTimeout, timeoutText, check);
    const QJsonObject answer = co_await request;
    session->dialog.reset();
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw ListApiException(QStringLiteral("list api failed: ") + answer.value(QStringLiteral("error")).toString());
    const QString text = answer.value(QStringLiteral("data")).toString();
    if (text.size() > ByoHtmlService::kMaxHtmlChars)
        throw std::length_error("HtmlFetcher: list answer is oversized");
    co_return text;
}

// A selector that does not turn up is no failure: the page is returned as it stands, with found
// set to false.
QCoro::Task<WaitedPage> WebHtmlFetcher::fetchHiddenWaitFor(QString selector, QString address)
{
    requireOverlay("fetchHiddenWaitFor");
    const QUrl url = webAddress(address);
    auto open = openHidden(QStringLiteral("fetchHiddenWaitFor"), url, m_limits.waitForPage);
    const HiddenRun run = co_await open;
    const quint64 epoch = run.epoch;
    // The element counts once it holds text; a selector the page refuses never matches.
    const QString probe = QStringLiteral("(function(){try{var e=document.querySelector(%1);"
                                         "return !!(e&&e.textContent&&e.textContent.trim().length);}catch(x){return false;}})()")
                              .arg(jsLiteral(selector));
    // The wait gets the shorter of its own limit and what is left of the page limit. With 10000 ms
    // for the selector, 30000 ms for the page and 27000 ms gone, 3000 ms remain. Even at 0 the
    // element is looked for once.
    const qint64 limit = std::min<qint64>(m_limits.waitForSelector.count(), std::max<qint64>(0, m_limits.waitForPage.count() - run.since.elapsed()));
    QElapsedTimer waiting;
    waiting.start();
    bool found = false;
    for (;;) {
        auto ask = controller().runJavaScriptReturningResult(probe);
        found = (co_await ask).toBool();
        checkEpoch(epoch);
        if (found || waiting.elapsed() >= limit)
            break;
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(300));
        co_await pause;
    }
    logLine(kTag, QStringLiteral("wait_for %1 after %2ms").arg(found ? QStringLiteral("found") : QStringLiteral("not found")).arg(waiting.elapsed()));
    auto read = readPage(url.toString(), epoch);
    const QString html = co_await read;
    markWarm(url);
    co_return WaitedPage{found, html};
}

QCoro::Task<QString> WebHtmlFetcher::fetchNovelUpdatesChapterListHidden(QString address)
{
    requireOverlay("fetchNovelUpdatesChapterListHidden");
    const QUrl url = webAddress(address);
    auto open = openHidden(QStringLiteral("fetchNovelUpdatesChapterListHidden"), url, m_limits.pageTimeout);
    const HiddenRun run = co_await open;
    const quint64 epoch = run.epoch;
    auto read = readPage(url.toString(), epoch);
    // Read for its checks alone: a site check or an oversized page throws here, before the chapter
    // list is captured.
    co_await read;
    auto capture = captureNovelUpdatesChapterList(controller(), QStringLiteral("HtmlFetcher.NU"), m_limits.novelUpdatesCapture);
    const QString html = co_await capture;
    checkEpoch(epoch);
    markWarm(url);
    co_return html;
}

QCoro::Task<QString> WebHtmlFetcher::fetchVisibleNovelUpdatesChapterList(QString address)
{
    const QUrl url = webAddress(address);
    auto open = openVisible(url, m_limits.visible);
    const std::unique_ptr<VisibleSession> session = co_await open;
    if (!session->fetch->html())
        throwVisibleFailure(*session->fetch, QStringLiteral("user_cancelled"));
    markWarm(url);
    // The user is looking at the dialog: a failed list request is told there, and Retry asks again.
    for (;;) {
        // The exception is kept in a variable because C++ allows no co_await inside a catch
        // handler, and the user's answer has to be awaited. Only this exception type is offered
        // for retry; others leave the loop at once.
        std::optional<NovelUpdatesChapterListException> failed;
        try {
            auto capture = captureNovelUpdatesChapterList(session->fetch->controller(), QStringLiteral("HtmlFetcher.NU"),
                                                          m_limits.novelUpdatesCapture);
            const QString html = co_await capture;
            session->dialog.reset();
            co_return html;
        } catch (const NovelUpdatesChapterListException &e) {
            failed = e;
        }
        session->fetch->showFailure(failed->message == QLatin1String("http_429") ? L10n::byoHtmlNuRateLimitedMessage()
                                                                                  : L10n::byoHtmlNuCouldNotReadChapters(failed->message));
        auto answered = nextSignalValue<bool>(session->fetch.get(), &VisiblePageFetch::failureAnswered);
        // false is Cancel: the dialog closes and the caller gets the last failure. true goes round
        // the loop and captures again from the same view, without a new page load.
        if (!co_await answered) {
            session->dialog.reset();
            throw *failed;
        }
    }
}

QCoro::Task<FetchedPage> WebHtmlFetcher::fetchExtnuChapterHidden(QString address)
{
    requireOverlay("fetchExtnuChapterHidden");
    const QUrl url = webAddress(address);
    auto open = openHidden(QStringLiteral("fetchExtnuChapterHidden"), url, m_limits.pageTimeout);
    const HiddenRun run = co_await open;
    const quint64 epoch = run.epoch;
    const QElapsedTimer &whole = run.since;
    const QString &timeoutText = run.timeoutText;
    // The link moves on by a redirect, a refresh or a script; wait until a page off NovelUpdates has loaded.
    bool checkedHere = false;
    QUrl at;
    for (;;) {
        checkEpoch(epoch);
        // The document that finished last, not the address bar (which shows a pending navigation early).
        at = m_finishedUrl;
        // Success is tested before errors and the limit, so a page that arrived just as time ran
        // out still counts.
        if (m_loaded && !isNovelUpdatesUrl(at.toString()))
            break;
        if (m_loaded && !checkedHere) {
            // Still on NovelUpdates: a site check there ends the hidden try.
            checkedHere = true;
            auto read = readPage(url.toString(), epoch);
            co_await read;
        }
        if (!m_loadError.isEmpty())
            throw std::runtime_error(("WebView main-frame error: " + m_loadError).toStdString());
        if (whole.elapsed() > m_limits.pageTimeout.count())
            throw HtmlFetchTimeoutException(timeoutText);
        // Each loaded document is read once, not at each 25 ms poll. A new load has begun here, so
        // its document needs a check of its own; without the reset only the first page on the site
        // would be tested.
        if (!m_loaded)
            checkedHere = false;
        auto pause = QCoro::sleepFor(kPoll);
        co_await pause;
    }
    if (!NovelUpdatesMarkers::reachedChapter(at))
        throw std::invalid_argument("HtmlFetcher: the chapter link led to a non-web address");
    auto settle = QCoro::sleepFor(m_limits.settle);
    co_await settle;
    auto read = readPage(at.toString(), epoch);
    const QString html = co_await read;
    logLine(kTag, QStringLiteral("extnu reached host=") + at.host());
    markWarm(url);
    markWarm(at);
    co_return FetchedPage{at.toString(), html};
}

QCoro::Task<FetchedPage> WebHtmlFetcher::fetchVisibleExtnuChapter(QString address)
{
    const QUrl url = webAddress(address);
    auto open = openVisible(url, m_limits.visible, [](VisiblePageFetch &fetch) {
        VisiblePageFetch::ReadyTest offSite = [](const QString &, const QUrl &at) { return NovelUpdatesMarkers::reachedChapter(at); };
        fetch.setReadyTest(offSite, std::chrono::milliseconds(500));
        fetch.setCapturesChapter(true);
    });
    const std::unique_ptr<VisibleSession> session = co_await open;
    session->dialog.reset();
    const VisiblePageFetch &fetch = *session->fetch;
    if (!fetch.html())
        throwVisibleFailure(fetch, QStringLiteral("no_extnu_capture"));
    markWarm(url);
    markWarm(fetch.finalUrl());
    co_return FetchedPage{fetch.finalUrl().toString(), *fetch.html()};
}

// Reads the page again and again until it is rendered, meets a gate that waiting cannot open, or
// uses up the limit. A load that took nearly all of the limit still gets one read.
QCoro::Task<QString> WebHtmlFetcher::wtrLabHidden(QUrl url)
{
    auto open = openHidden(QStringLiteral("fetchWtrLabRenderedHtml"), url, m_limits.wtrLabPage, m_limits.wtrLabSettle);
    const HiddenRun run = co_await open;
    const quint64 epoch = run.epoch;
    const QElapsedTimer &whole = run.since;
    for (;;) {
        // The site's own markers first: a rendered chapter may carry a check's script, and its turnstile is a
        // gate of its own.
        auto read = readPage(url.toString(), epoch, false);
        const QString html = co_await read;
        const WtrLabMarkers::PageState state = WtrLabMarkers::classify(html);
        if (state.rendered) {
            markWarm(url);
            co_return html;
        }
        // A locked chapter or a sign-in wall does not go away by waiting.
        if (state.gate == WtrLabGate::chapterLocked || state.gate == WtrLabGate::notLoggedIn)
            throw WtrLabNotRenderedException(*state.gate);
        if (whole.elapsed() > m_limits.wtrLabPage.count()) {
            const QString kind = challengeKind(html);
            // At the limit, a gate found by the site's markers outweighs a general site check;
            // with neither, the reason is unknown.
            if (!state.gate && !kind.isEmpty())
                throw CloudflareChallengeException(url.toString(), kind);
            throw WtrLabNotRenderedException(state.gate.value_or(WtrLabGate::unknown));
        }
        auto pause = QCoro::sleepFor(m_limits.wtrLabSettle);
        co_await pause;
    }
}

QCoro::Task<QString> WebHtmlFetcher::wtrLabVisible(QUrl url)
{
    VisiblePageFetch::Limits limits = m_limits.visible;
    // The copy keeps the settle time and size limit of other visible fetches and changes only the
    // time limit.
    limits.limit = m_limits.wtrLabVisible;
    auto open = openVisible(url, limits, [](VisiblePageFetch &fetch) {
        VisiblePageFetch::ReadyTest rendered = [](const QString &html, const QUrl &) { return WtrLabMarkers::classify(html).rendered; };
        fetch.setReadyTest(rendered, std::chrono::milliseconds(500));
        fetch.setCapturesChapter(true);
        // The reader is waiting for a chapter here, not for a page to add: say so under the check.
        fetch.setTexts(QString(), AppLocalizations::of().text(L10n::byoHtmlWtrLabHint));
    });
    const std::unique_ptr<VisibleSession> session = co_await open;
    session->dialog.reset();
    if (!session->fetch->html())
        throwVisibleFailure(*session->fetch, QStringLiteral("no_wtrlab_rendered_html"));
    markWarm(url);
    co_return *session->fetch->html();
}

// Tries the hidden view first and opens the dialog after a gate, a site check or a timeout,
// provided allowVisible is set. Failures such as a main-frame error are not caught here and go to
// the caller.
QCoro::Task<QString> WebHtmlFetcher::fetchWtrLabRenderedHtml(QString address, bool allowVisible)
{
    requireOverlay("fetchWtrLabRenderedHtml");
    const QUrl url = webAddress(address);
    QString reason;
    try {
        auto hidden = wtrLabHidden(url);
        const QString html = co_await hidden;
        co_return html;
    } catch (const WtrLabNotRenderedException &e) {
        if (e.gate == WtrLabGate::notLoggedIn || e.gate == WtrLabGate::chapterLocked) {
            logLine(kTag, QStringLiteral("wtr-lab gate=%1 — no visible solve, handing back to caller").arg(toString(e.gate)));
            throw;
        }
        if (!allowVisible)
            throw;
        reason = QStringLiteral("gate=") + toString(e.gate);
    } catch (const CloudflareChallengeException &e) {
        if (!allowVisible)
            throw;
        reason = QStringLiteral("challenge kind=") + e.kind;
    } catch (const HtmlFetchTimeoutException &) {
        if (!allowVisible)
            throw;
        reason = QStringLiteral("timeout");
    }
    logLine(kTag, QStringLiteral("wtr-lab hidden render failed (%1) — opening the visible dialog").arg(reason));
    // Opened after the handlers, where co_await is allowed. The failed hidden run has already
    // released its turn while unwinding, so the dialog's fetch can take it; with the turn still
    // held, this call would wait for itself.
    auto visible = wtrLabVisible(url);
    const QString html = co_await visible;
    co_return html;
}

QCoro::Task<bool> WebHtmlFetcher::promptAndOpenWtrLabLogin()
{
    if (!visibleAvailable())
        co_return false;
    // Declared before question, so on every way out the popup's handle goes before the answer the
    // popup points to.
    PromptAnswer answer;
    std::unique_ptr<QObject> question = m_prompt ? m_prompt(answer, m_overlayHost.data()) : nullptr;
    if (!question) {
        logLine(kTag, QStringLiteral("wtr-lab sign-in: no window to ask in"));
        co_return false;
    }
    // An answer given while the question was being opened has already sent its signal; waiting for
    // it then would never end.
    if (!answer.isGiven()) {
        auto given = nextSignal(&answer, &PromptAnswer::given);
        co_await given;
    }
    question.reset();
    if (!answer.yes()) {
        logLine(kTag, QStringLiteral("wtr-lab sign-in declined"));
        co_return false;
    }
    auto opening = openWtrLabLogin();
    co_return co_await opening;
}

QCoro::Task<bool> WebHtmlFetcher::openWtrLabLogin()
{
    if (!visibleAvailable())
        co_return false;
    const QUrl url(WtrLabMarkers::signInUrl());
    std::unique_ptr<VisibleSession> session;
    try {
        auto open = openVisible(url, m_limits.visible, [](VisiblePageFetch &fetch) {
            // Signed in once the site has moved the page off its sign-in address.
            VisiblePageFetch::ReadyTest signedIn = [](const QString &, const QUrl &at) {
                // Both parts are needed: a sign-in that leads through another site must not count
                // as finished there, and the sign-in address itself is where it starts.
                return isWtrLabUrl(at.toString()) && !WtrLabMarkers::isSignInAddress(at);
            };
            fetch.setReadyTest(signedIn, std::chrono::milliseconds(500));
            const AppLocalizations &texts = AppLocalizations::of();
            fetch.setTexts(texts.text(L10n::wtrLabLoginTitle), texts.text(L10n::wtrLabLoginHint));
        });
        session = co_await open;
    } catch (const HtmlFetchCancelledException &e) {
        // Reached when no dialog could be shown or shutdown() came during the wait for the turn; a
        // user's cancel comes back as a session without HTML instead.
        logLine(kTag, QStringLiteral("wtr-lab sign-in not shown: ") + e.reason());
        co_return false;
    }
    session->dialog.reset();
    const VisiblePageFetch &fetch = *session->fetch;
    if (!fetch.html()) {
        logLine(kTag, QStringLiteral("wtr-lab sign-in ended: ") + fetch.failure());
        co_return false;
    }
    markWarm(fetch.finalUrl());
    logLine(kTag, QStringLiteral("wtr-lab sign-in finished"));
    co_return true;
}
