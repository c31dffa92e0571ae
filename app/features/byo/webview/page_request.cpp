/*
 * Builds scripts that make requests inside a loaded page and brings their answers back to C++. A
 * script body goes to PageRequest::run, which wraps it with a `__post` function that stores the
 * answer as JSON text in a slot on the page's window, then polls that slot until it is filled or
 * time runs out. The chapter-list capture is built on the same path, with a process-wide queue in
 * front and checks on the returned HTML behind. The queue has no mutex, so all captures must run
 * on one thread.
 */
#include "features/byo/webview/page_request.h"

#include "core/logging/log.h"
#include "core/webview/web_view.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/domain/site_markers.h"
#include "shared/utils/text_utils.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <coroutine>
#include <deque>

namespace {

// The pause between polls, hence also about the longest an answer lies unread in the page.
constexpr std::chrono::milliseconds kCapturePoll(100);

// The one NovelUpdates capture at a time: later callers wait in arrival order.
struct CaptureLock {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiting;

    // The awaiter that takes the lock: a free lock is taken without suspending, a busy one puts
    // the coroutine at the back of the queue. In both cases await_resume marks the lock busy, so
    // `co_await` returns with the lock held.
    struct Wait {
        CaptureLock &lock;
        bool await_ready() const noexcept { return !lock.busy; }
        void await_suspend(std::coroutine_handle<> handle) { lock.waiting.push_back(handle); }
        void await_resume() noexcept { lock.busy = true; }
    };
    // Resumes the next waiter directly, so its code runs inside this call until it suspends again.
    // `busy` must be cleared and the handle popped before that: the waiter sets `busy` itself, and
    // may even finish and call release() again from within resume().
    void release()
    {
        busy = false;
        if (!waiting.empty()) {
            const auto next = waiting.front();
            waiting.pop_front();
            next.resume();
        }
    }
};

CaptureLock &captureLock()
{
    static CaptureLock lock;
    return lock;
}

// Releases the lock on every way out of the capture, exceptions included; without it, one failed
// capture would block all later ones.
struct Held {
    CaptureLock &lock;
    ~Held() { lock.release(); }
};

} // namespace

// QJsonDocument writes only arrays and objects at the top level, so the value is wrapped in an
// array and the brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b", quotes included.
QString PageRequest::jsLiteral(const QJsonValue &value)
{
    const QJsonArray wrapped{value};
    const QByteArray text = QJsonDocument(wrapped).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The channel object is defined ahead of the request script, which needs it in place when it
// posts. Messages that are not JSON, and stages with neither "done" nor an error, are dropped, so
// progress reports do not end the wait.
QString PageRequest::listApiScript(const QString &method, const QMap<QString, QString> &headers, const QJsonObject &body,
                                   const QUrl &api)
{
    QJsonObject headerObject;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        headerObject.insert(it.key(), it.value());
    // The list request reports each of its stages through the page's list channel; this page's channel answers
    // the fetcher once: with the text when the request is done, else with the error it stopped at.
    return QStringLiteral("window.QuillNestListApi={postMessage:function(t){var m;try{m=JSON.parse(t);}catch(e){return;}"
                          "if(m.stage==='done'){__post({ok:true,data:m.html});}"
                          "else if(m.error){__post({ok:false,error:String(m.error)});}}};")
        + buildListApiAjaxJs(body, headerObject, method, api.toString());
}

QString PageRequest::rawFetchScript(const QString &method, const QList<QPair<QString, QString>> &headers,
                                   const std::optional<QString> &body, const QUrl &url, const QString &siteHost, qint64 maxBytes)
{
    static const QStringList browserOwned{"origin", "referer", "user-agent", "content-length", "host", "connection", "cookie",
                                          "accept-encoding"};
    QJsonObject headerObject;
    // Names are compared in lower case, so "User-Agent" is dropped as well. Of two headers with
    // the same spelling, the later value replaces the earlier.
    for (const auto &header : headers)
        if (!browserOwned.contains(header.first.toLower()))
            headerObject.insert(header.first, header.second);
    // No body and an empty body differ: null leaves init.body unset, while an empty string is
    // still sent.
    const QJsonValue bodyValue = body ? QJsonValue(*body) : QJsonValue(QJsonValue::Null);
    // The host test compares the tail including its dot: for site "a.example", "m.a.example" ends
    // in ".a.example" and passes, but "ba.example" does not. Bytes become a string in pieces of
    // 32768, because one call with a large page's bytes as arguments could exceed the engine's
    // limit. The values are filled in by a single arg() call, so a "%1" inside a header or body is
    // not taken for a placeholder.
    return QStringLiteral(
               "var init={method:%1,headers:%2,credentials:'include',redirect:'follow'},b=%3,site=%4,max=%5;"
               "if(b!==null){init.body=b;}"
               "fetch(%6,init).then(function(r){var fu=r.url||%6,h='';try{h=new URL(fu).hostname.toLowerCase();}catch(e){}"
               "if(h!==site&&h.slice(-site.length-1)!=='.'+site){__post({ok:false,error:'answer from another site'});return;}"
               "return r.arrayBuffer().then(function(buf){var n=buf.byteLength;"
               "if(n>max){__post({ok:false,error:'answer of '+n+' bytes is over the limit'});return;}"
               "var u=new Uint8Array(buf),s='',k=32768;for(var i=0;i<n;i+=k){s+=String.fromCharCode.apply(null,u.subarray(i,i+k));}"
               "__post({ok:true,status:r.status,url:fu,type:r.headers.get('content-type'),size:n,b64:btoa(s)});});})"
               ".catch(function(e){__post({ok:false,error:String(e)});});")
        .arg(jsLiteral(method.toUpper()), jsLiteral(headerObject), jsLiteral(bodyValue), jsLiteral(siteHost.toLower()),
             QString::number(maxBytes), jsLiteral(url.toString()));
}

QCoro::Task<QJsonObject> PageRequest::run(WebViewController &page, QString scriptBody, std::chrono::milliseconds timeout,
                                          QString timeoutText, std::function<void()> check)
{
    // Each call gets its own slot ("r1", "r2", ...), so requests running at once in the same page
    // cannot read each other's answers.
    static quint64 nextId = 0;
    const QString slot = QStringLiteral("r%1").arg(++nextId);
    const QString store = QStringLiteral("window.__velmoraAnswers");
    // The body is placed inside a function, which is why it may use `return` to stop early. The
    // try block catches only what is thrown while the body runs; a rejected promise has to be
    // caught and posted by the body itself.
    const QString script = QStringLiteral("(function(){%1=%1||{};var __post=function(o){%1[%2]=JSON.stringify(o);};"
                                          "try{%3}catch(e){__post({ok:false,error:String(e)});}})();")
                               .arg(store, jsLiteral(slot), scriptBody);
    // Gives an empty string until there is an answer, and deletes the answer on reading so that
    // the page does not keep it. If the page navigates, its window and the slot are gone, and the
    // wait ends by timeout.
    const QString read = QStringLiteral("(function(){var a=%1&&%1[%2];if(a===undefined||a===null)return '';delete %1[%2];return a;})()")
                             .arg(store, jsLiteral(slot));
    // The page's owner may go away between polls (a browser closed meanwhile).
    const QPointer<WebViewController> alive(&page);
    QElapsedTimer timer;
    timer.start();
    auto start = page.runJavaScript(script);
    co_await start;
    for (;;) {
        if (check)
            check();
        if (!alive)
            throw WebViewError(QStringLiteral("WebView disposed"));
        auto poll = alive->runJavaScriptReturningResult(read);
        // Text that is not a JSON object becomes an empty object, which the chapter-list capture
        // reports as "no_answer".
        const QString text = (co_await poll).toString();
        if (!text.isEmpty() && text != QLatin1String("null"))
            co_return QJsonDocument::fromJson(text.toUtf8()).object();
        // Tested after the poll, so at least one read takes place and an answer already there at
        // the deadline is still returned.
        if (timer.elapsed() > timeout.count())
            throw HtmlFetchTimeoutException(timeoutText);
        auto pause = QCoro::sleepFor(kCapturePoll);
        co_await pause;
    }
}

QCoro::Task<QString> captureNovelUpdatesChapterList(WebViewController &page, QString label, std::chrono::milliseconds timeout)
{
    CaptureLock &lock = captureLock();
    CaptureLock::Wait turn{lock};
    co_await turn;
    // Must directly follow the await: the lock is already held at that point, and anything that
    // threw in between would leave it busy. The timeout starts later, in run(), so time spent in
    // the queue does not count towards it.
    Held held{lock};
    // The post id from the first marker that holds one, then the form request with the page's cookies.
    const QString script =
        QStringLiteral("var q=%1,id='';for(var i=0;i<q.postId.length&&!id;i++){var e=document.querySelector(q.postId[i][0]);"
                       "if(e){id=(q.postId[i][1]==='value'?e.value:e.getAttribute(q.postId[i][1]))||'';}}"
                       "if(!id){__post({ok:false,error:'no_post_id'});return;}"
                       "var f=new URLSearchParams();for(var k in q.fields){f.append(k,q.fields[k]);}f.append(q.idField,id);"
                       "fetch(new URL(q.endpoint,location.origin).toString(),{method:'POST',credentials:'include',"
                       "headers:{'Content-Type':'application/x-www-form-urlencoded; charset=UTF-8','X-Requested-With':'XMLHttpRequest'},"
                       "body:f.toString()}).then(function(r){return r.text().then(function(t){"
                       "if(!r.ok){__post({ok:false,error:'http_'+r.status});}else{__post({ok:true,data:t});}});})"
                       ".catch(function(e){__post({ok:false,error:String(e)});});")
            .arg(PageRequest::jsLiteral(NovelUpdatesMarkers::chapterListRequest()));
    QJsonObject answer;
    try {
        auto request = PageRequest::run(page, script, timeout, QStringLiteral("timeout"));
        answer = co_await request;
    } catch (const HtmlFetchTimeoutException &) {
        logLine(label, QStringLiteral("chapter-list request got no answer in %1 s").arg(timeout.count() / 1000));
        throw NovelUpdatesChapterListException(QStringLiteral("timeout"));
    }
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        // The page's own error text, such as "no_post_id" or "http_403", becomes the exception's
        // reason.
        const QString error = answer.value(QStringLiteral("error")).toString(QStringLiteral("no_answer"));
        logLine(label, QStringLiteral("chapter-list request failed: ") + error);
        throw NovelUpdatesChapterListException(error);
    }
    const QString html = answer.value(QStringLiteral("data")).toString();
    // Length is checked before the markers, so an oversized answer is never searched. size()
    // counts UTF-16 units, not bytes.
    if (html.size() > ByoHtmlService::kMaxHtmlChars) {
        logLine(label, QStringLiteral("chapter list too large (%1 chars)").arg(html.size()));
        throw NovelUpdatesChapterListException(QStringLiteral("oversized"));
    }
    // A request can succeed and still return some other page, so the HTML must look like a chapter
    // list before it is handed on.
    if (!NovelUpdatesMarkers::looksLikeChapterList(html)) {
        logLine(label, QStringLiteral("chapter-list answer holds no chapters (%1 chars)").arg(html.size()));
        throw NovelUpdatesChapterListException(QStringLiteral("not_a_chapter_list"));
    }
    logLine(label, QStringLiteral("chapter list captured: %1 chars").arg(html.size()));
    co_return html;
}
