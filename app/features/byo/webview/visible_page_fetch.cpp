/*
 * Runs one page load in a web view the user can see and ends with either the page's HTML or a
 * failure reason. Navigation callbacks drive a settle timer, which leads to a read of the
 * document; the read is then judged as a site check, not ready, too large or accepted. A
 * generation counter discards reads that a newer navigation or read has overtaken, and the done
 * flag makes the first ending final. The rest finds a QML engine behind a window and opens popups
 * over it, held by a handle whose destruction closes them.
 */
#include "features/byo/webview/visible_page_fetch.h"

#include "core/logging/log.h"
#include "core/webview/web_view.h"
#include "features/byo/domain/client_fetch.h"
#include "l10n/gen/keys/byo.h"
#include "l10n/localizations.h"
#include "shared/utils/source_url.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
const QString kVisibleTag = QStringLiteral("HtmlFetcher");
}

VisiblePageFetch::VisiblePageFetch(QUrl url, Limits limits, ChallengeTest challenge, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_limits(limits), m_challenge(std::move(challenge)),
      m_controller(std::make_unique<WebViewController>())
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(m_limits.settle);
    connect(&m_settle, &QTimer::timeout, this, &VisiblePageFetch::capture);
    // Has no interval yet: setReadyTest supplies it, and m_recheck is started only where m_ready
    // is set.
    m_recheck.setSingleShot(true);
    connect(&m_recheck, &QTimer::timeout, this, &VisiblePageFetch::capture);
    m_limit.setSingleShot(true);
    m_limit.setInterval(m_limits.limit);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // A failed capture already asks Retry or Cancel; its text stays.
        if (m_phase == QLatin1String("captureFailed"))
            return;
        logLine(kVisibleTag, QStringLiteral("visible dialog reached its %1 s limit — offering Retry or Cancel").arg(limitSeconds()));
        setPhase(QStringLiteral("timedOut"));
    });

    m_controller->setJavaScriptMode(JavaScriptMode::Unrestricted);
    auto delegate = std::make_shared<WebViewNavigationDelegate>();
    // A new document makes both pending timers and a read in flight stale. Raising the generation
    // lets capture() drop a result that still arrives: if read 4 is out and this raises the
    // counter to 5, the answer to 4 is ignored.
    delegate->onPageStarted = [this](const QString &) {
        m_settle.stop();
        m_recheck.stop();
        ++m_captureGeneration;
        m_loadError.clear();
        // The page moved on (a link in it, its own script) after a failed capture: a new try, a new limit.
        if (m_phase == QLatin1String("captureFailed")) {
            m_failureText.clear();
            m_limit.start();
        }
        if (m_phase != QLatin1String("timedOut"))
            setPhase(m_sawChallenge ? QStringLiteral("passed") : QStringLiteral("verifying"));
        emit changed();
    };
    delegate->onProgress = [this](int percent) {
        m_progress = percent / 100.0;
        emit changed();
    };
    delegate->onPageFinished = [this](const QString &url) {
        m_finishedUrl = QUrl(url);
        m_progress = 1.0;
        emit changed();
        // A main-frame error leaves m_loadError set until the next page start or retry, so a
        // document finishing after it is not read as the page.
        if (m_loadError.isEmpty())
            m_settle.start();
    };
    delegate->onWebResourceError = [this](const WebViewResourceError &error) {
        if (!error.isForMainFrame)
            return;
        m_settle.stop();
        m_loadError = error.description;
        if (m_phase != QLatin1String("timedOut"))
            setPhase(QStringLiteral("loadFailed"));
        emit changed();
    };
    m_controller->setNavigationDelegate(delegate);
}

VisiblePageFetch::~VisiblePageFetch() = default;

QObject *VisiblePageFetch::controllerObject() const
{
    return m_controller.get();
}

bool VisiblePageFetch::novelUpdatesBanner() const
{
    return !m_capturesChapter && isNovelUpdatesUrl((m_finishedUrl.isEmpty() ? m_url : m_finishedUrl).toString());
}

// Silent when the phase is unchanged, so callers that also changed a text or the progress emit
// changed() themselves.
void VisiblePageFetch::setPhase(const QString &phase)
{
    if (phase == m_phase)
        return;
    m_phase = phase;
    emit changed();
}

void VisiblePageFetch::start()
{
    logLine(kVisibleTag, QStringLiteral("visible dialog load host=") + m_url.host());
    if (!m_controller->isAvailable()) {
        // No engine, no page: the dialog says why at once, and Retry or Cancel end it.
        m_loadError = m_controller->unavailableError();
        logLine(kVisibleTag, QStringLiteral("visible dialog has no page: ") + m_loadError);
        setPhase(QStringLiteral("loadFailed"));
        emit changed();
        return;
    }
    m_limit.start();
    auto load = m_controller->loadRequest(WebViewLoadRequest{m_url, QStringLiteral("get"), {}});
    Q_UNUSED(load);
}

void VisiblePageFetch::retry()
{
    // Tested before m_done, because afterFailed is a phase of a fetch that has already captured
    // its page; the m_done test would swallow the answer.
    if (m_phase == QLatin1String("afterFailed")) {
        answerFailure(true);
        return;
    }
    if (m_done)
        return;
    logLine(kVisibleTag, QStringLiteral("visible dialog retry host=") + m_url.host());
    m_loadError.clear();
    m_failureText.clear();
    setPhase(m_sawChallenge ? QStringLiteral("passed") : QStringLiteral("verifying"));
    start();
}

void VisiblePageFetch::capture()
{
    if (m_done)
        return;
    const quint64 generation = ++m_captureGeneration;
    // The coroutine takes the pointer and the generation as parameters, which are copied into its
    // frame; lambda captures would die with the temporary closure at the first suspension. The
    // fetch may be destroyed during the co_await, so self is tested again before use.
    [](QPointer<VisiblePageFetch> self, quint64 generation) -> QCoro::Task<> {
        QVariant result;
        try {
            auto read = self->m_controller->runJavaScriptReturningResult(QStringLiteral("document.documentElement.outerHTML"));
            result = co_await read;
        } catch (const std::exception &e) {
            if (self && !self->m_done && generation == self->m_captureGeneration)
                self->captureFailed(QString::fromUtf8(e.what()), QStringLiteral("user_cancelled"));
            co_return;
        }
        if (!self || self->m_done || generation != self->m_captureGeneration)
            co_return;
        const QString html = result.toString();
        const QString kind = self->m_challenge ? self->m_challenge(html) : QString();
        if (!kind.isEmpty()) {
            // The user has the check in front of them; the next document that finishes is read again.
            self->m_sawChallenge = true;
            logLine(kVisibleTag, QStringLiteral("visible dialog shows a site check (kind=%1)").arg(kind));
            if (self->m_phase != QLatin1String("timedOut"))
                self->setPhase(QStringLiteral("verifying"));
            if (self->m_ready)
                self->m_recheck.start();
            co_return;
        }
        // The document read is the one that finished last (the address bar may already show a pending one).
        const QUrl url = self->m_finishedUrl.isEmpty() ? self->m_url : self->m_finishedUrl;
        // Without a ready test, a document that is no site check goes straight on to the size
        // test. With one, each refusal starts another single-shot wait, so reading goes on until
        // it holds, a page start stops it or the fetch ends.
        if (self->m_ready && !self->m_ready(html, url)) {
            self->m_recheck.start();
            co_return;
        }
        self->m_finalUrl = url;
        if (html.size() > self->m_limits.maxChars) {
            // The second text is what cancel() will report as the failure: a document of 6000000
            // characters over the limit gives oversized:6000000. A size equal to maxChars is still
            // taken.
            self->captureFailed(QStringLiteral("document of %1 characters is oversized").arg(html.size()),
                                QStringLiteral("oversized:%1").arg(html.size()));
            co_return;
        }
        self->finish(html, QString());
    }(this, generation);
}

// Does not end the fetch: m_done stays false, so Retry or a navigation by the page itself can
// still lead to a capture.
void VisiblePageFetch::captureFailed(const QString &error, const QString &failure)
{
    logLine(kVisibleTag, QStringLiteral("visible dialog capture failed: ") + error);
    m_recheck.stop();
    m_captureFailure = failure;
    m_failureText = m_capturesChapter ? L10n::byoHtmlCouldNotCaptureChapter(error) : L10n::byoHtmlCouldNotExtractPage(error);
    // setPhase would not signal a second failure in a row, yet failureText has changed.
    if (m_phase == QLatin1String("captureFailed"))
        emit changed();
    setPhase(QStringLiteral("captureFailed"));
}

void VisiblePageFetch::finish(std::optional<QString> html, const QString &failure)
{
    // The first ending wins; a cancel or abandon after a capture changes nothing.
    if (m_done)
        return;
    m_done = true;
    m_settle.stop();
    m_limit.stop();
    m_recheck.stop();
    m_html = std::move(html);
    m_failure = failure;
    logLine(kVisibleTag, m_html ? QStringLiteral("visible dialog captured %1 chars from host=%2").arg(m_html->size()).arg(m_url.host())
                         : QStringLiteral("visible dialog ended: ") + failure);
    // Emitted last, since a listener may continue at once and read html(), failure() and
    // finalUrl().
    emit done();
}

namespace {

// Closes and deletes the dialog's popup when the fetch is over.
class DialogHandle : public QObject
{
public:
    explicit DialogHandle(QObject *popup) : m_popup(popup) {}
    ~DialogHandle() override
    {
        // The popup is a child of the window and may have gone with it, which leaves the QPointer
        // null.
        if (m_popup) {
            QMetaObject::invokeMethod(m_popup, "close");
            m_popup->deleteLater();
        }
    }

private:
    QPointer<QObject> m_popup;
};

} // namespace

namespace {

// A popup from the module's QML over the window's root item, opened at once; null when the window has no QML
// engine behind it.
std::unique_ptr<QObject> openPopup(QObject *window, const QString &file, const QVariantMap &properties)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!quickWindow || !quickWindow->contentItem())
        return nullptr;
    // The engine of whatever QML fills the window: the window's own when it was made in QML, else the root
    // item's the application put into it.
    QQmlEngine *engine = qmlEngine(quickWindow);
    QList<QQuickItem *> pending = quickWindow->contentItem()->childItems();
    // Goes through the item tree level by level, at most three levels below the content item, and
    // stops at the first item that has an engine.
    for (int depth = 0; !engine && depth < 3; ++depth) {
        QList<QQuickItem *> next;
        for (QQuickItem *item : pending) {
            if ((engine = qmlEngine(item)))
                break;
            next += item->childItems();
        }
        pending = next;
    }
    if (!engine)
        return nullptr;
    QQuickItem *root = quickWindow->contentItem();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/ByoWeb/") + file));
    QVariantMap initial = properties;
    initial.insert(QStringLiteral("parent"), QVariant::fromValue(root));
    QObject *popup = component.createWithInitialProperties(initial);
    if (!popup) {
        logLine(kVisibleTag, file + QStringLiteral(" could not be made: ") + component.errorString());
        return nullptr;
    }
    // C++ ownership keeps the QML garbage collector from deleting the popup; the window as its
    // parent deletes it if the handle has not done so.
    QQmlEngine::setObjectOwnership(popup, QQmlEngine::CppOwnership);
    popup->setParent(quickWindow);
    QMetaObject::invokeMethod(popup, "open");
    return std::make_unique<DialogHandle>(popup);
}

} // namespace

std::unique_ptr<QObject> presentVisiblePageDialog(VisiblePageFetch &fetch, QObject *window)
{
    return openPopup(window, QStringLiteral("VisiblePageDialog.qml"), {{QStringLiteral("fetch"), QVariant::fromValue(&fetch)}});
}

std::unique_ptr<QObject> presentWtrLabLoginPrompt(PromptAnswer &answer, QObject *window)
{
    return openPopup(window, QStringLiteral("WtrLabLoginPrompt.qml"), {{QStringLiteral("answer"), QVariant::fromValue(&answer)}});
}
