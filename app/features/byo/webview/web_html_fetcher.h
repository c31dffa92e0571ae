#pragma once

#include "features/byo/domain/client_fetch.h"
#include "features/byo/webview/visible_page_fetch.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class WebViewController;

// Installs the embedded-browser fetcher as the application's HtmlFetcher, hosted by `window`.
void installWebHtmlFetcher(QObject *window);

// HtmlFetcher over the embedded browser: one hidden page (no view), one fetch at a time in arrival order.
// A fetch needs the root overlay (the window that hosts the hidden page); without it the fetch fails with
// std::logic_error. `shutdown` fails every fetch under way or waiting with HtmlFetchCancelledException
// ("superseded") and parks the page on a blank document.
class WebHtmlFetcher : public HtmlFetcher
{
public:
    struct Limits {
        std::chrono::milliseconds pageTimeout{45000};
        std::chrono::milliseconds settle{1500};
        std::chrono::milliseconds imageTimeout{30000};
        VisiblePageFetch::Limits visible{};
        // A hidden fetch that waits for a selector: the whole fetch, and the wait for the selector.
        std::chrono::milliseconds waitForPage{65000};
        std::chrono::milliseconds waitForSelector{20000};
        // wtr-lab chapters: hidden (whole fetch and settle), then the visible dialog.
        std::chrono::milliseconds wtrLabPage{20000};
        std::chrono::milliseconds wtrLabSettle{400};
        std::chrono::milliseconds wtrLabVisible{120000};
        // The NovelUpdates chapter-list request's answer.
        std::chrono::milliseconds novelUpdatesCapture{15000};
        // A raw request from inside a page: the page's load, its settle, and the answer.
        std::chrono::milliseconds rawPage{15000};
        std::chrono::milliseconds rawSettle{600};
        std::chrono::milliseconds rawAnswer{15000};
    };
    explicit WebHtmlFetcher(Limits limits);
    WebHtmlFetcher();
    ~WebHtmlFetcher() override;

    void setOverlayAvailable(bool available) { m_overlay = available; }
    // The root window that hosts the hidden page: fetches work while it exists.
    void setOverlayHost(QObject *window)
    {
        m_overlayHost = window;
        m_hostSet = true;
        m_overlay = window != nullptr;
    }

    bool hasWarmCookiesFor(const QString &url) const override;
    QCoro::Task<QString> fetchHidden(QString url, bool renderable = false) override;
    QCoro::Task<QByteArray> fetchImageBytes(QString url) override;
    QCoro::Task<QString> fetchListApiHidden(QString pageUrl, QString listApiUrl, QString method,
                                            QMap<QString, QString> headers, QJsonObject body) override;
    // Waits its turn like the hidden fetches, then shows the page in the visible dialog over the host window.
    // A success warms the host, as the dialog's page shares the one profile.
    QCoro::Task<WebViewRawResponse> fetchRawFromPageContext(std::optional<QString> body, QList<QPair<QString, QString>> headers,
                                                            QString method, QString pageUrl, QString url) override;
    // Answers larger than this are refused in the page (they never cross into the process).
    static constexpr qint64 kMaxRawBytes = ByoHtmlService::kMaxHtmlChars;
    QCoro::Task<QString> fetchVisible(QString url) override;
    QCoro::Task<QString> fetchVisibleListApi(QString pageUrl, QString listApiUrl, QString method,
                                             QMap<QString, QString> headers, QJsonObject body) override;
    QCoro::Task<WaitedPage> fetchHiddenWaitFor(QString selector, QString url) override;
    QCoro::Task<QString> fetchNovelUpdatesChapterListHidden(QString url) override;
    QCoro::Task<QString> fetchVisibleNovelUpdatesChapterList(QString url) override;
    QCoro::Task<FetchedPage> fetchExtnuChapterHidden(QString url) override;
    QCoro::Task<FetchedPage> fetchVisibleExtnuChapter(QString url) override;
    QCoro::Task<QString> fetchWtrLabRenderedHtml(QString url, bool allowVisible = true) override;
    QCoro::Task<bool> openWtrLabLogin() override;
    QCoro::Task<bool> promptAndOpenWtrLabLogin() override;
    void shutdown() override;
    // How the wtr-lab sign-in question is asked (tests replace it); by default a QML popup over the host window.
    void setWtrLabPromptPresenter(WtrLabPromptPresenter presenter) { m_prompt = std::move(presenter); }
    // How the dialog is put on screen (tests replace it); by default the QML dialog over the host window.
    void setVisibleDialogPresenter(VisiblePageDialogPresenter presenter) { m_presenter = std::move(presenter); }
    // The visible fetch on screen now, if any.
    VisiblePageFetch *visibleFetch() const { return m_visible; }

    // The kind of site check a document is, or empty for an ordinary page.
    static QString challengeKind(const QString &html);

private:
    struct Lock;
    // A hidden run's turn of the one page: held from the turn until it ends, with the page loaded.
    struct HiddenRun {
        quint64 epoch = 0;
        QString timeoutText;
        QElapsedTimer since; // from the turn, so a run's whole time leaves out its wait in the queue
        std::unique_ptr<Lock> lock;
    };
    // Waits for the page's turn, then loads `url` (its settle by default) within `timeout`; the time-out's text
    // names `operation`.
    QCoro::Task<HiddenRun> openHidden(QString operation, QUrl url, std::chrono::milliseconds timeout,
                                      std::optional<std::chrono::milliseconds> settle = std::nullopt);
    QCoro::Task<> acquire(quint64 epoch);
    void release();
    WebViewController &controller();
    void requireOverlay(const char *operation) const;
    // Whether a window can show the visible dialog.
    bool visibleAvailable() const;
    // Loads the page and waits for it to finish and settle; throws on a main-frame error or the time-out.
    QCoro::Task<> load(QUrl url, std::chrono::milliseconds timeout, quint64 epoch, const QString &timeoutText);
    QCoro::Task<> load(QUrl url, std::chrono::milliseconds timeout, std::chrono::milliseconds settle, quint64 epoch,
                       const QString &timeoutText);
    // The hidden page's document, refused when it is a site check (CloudflareChallengeException at `url`) or
    // oversized.
    QCoro::Task<QString> readPage(QString url, quint64 epoch, bool refuseChallenge = true);
    // Shows `fetch` in the visible dialog (kept in `dialog` until the caller drops it) and waits for its end.
    QCoro::Task<> runVisible(VisiblePageFetch &fetch, std::unique_ptr<QObject> &dialog);
    // One visible fetch: the fetcher's turn (held as long as the session), the page fetch and its dialog.
    struct VisibleSession;
    // The opening every visible fetch shares: refuses without a window, waits for the fetcher's turn, makes the
    // page fetch (`prepare` sets its ready test or texts) and shows it in the dialog until the fetch ends.
    QCoro::Task<std::unique_ptr<VisibleSession>> openVisible(QUrl url, VisiblePageFetch::Limits limits,
                                                             std::function<void(VisiblePageFetch &)> prepare = {});
    // The failure of a visible fetch that captured nothing; "user_cancelled" becomes `cancelledReason`.
    [[noreturn]] static void throwVisibleFailure(const VisiblePageFetch &fetch, const QString &cancelledReason);
    QCoro::Task<QString> wtrLabHidden(QUrl url);
    QCoro::Task<QString> wtrLabVisible(QUrl url);
    // Runs a script that answers through the host channel with {"id", "ok", "data"|"error"}.
    QCoro::Task<QJsonObject> ask(QString script, std::chrono::milliseconds timeout, quint64 epoch, const QString &timeoutText);
    void checkEpoch(quint64 epoch) const;
    void markWarm(const QUrl &url) { m_warmHosts.insert(url.host().toLower()); }

    Limits m_limits;
    bool m_overlay = false;
    QPointer<QObject> m_overlayHost;
    bool m_hostSet = false;
    std::unique_ptr<WebViewController> m_controller;
    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    quint64 m_epoch = 0;
    quint64 m_nextId = 0;
    QHash<quint64, QJsonObject> m_answers;
    QSet<QString> m_warmHosts;
    bool m_loaded = false;
    QUrl m_finishedUrl;
    QString m_loadError;
    VisiblePageDialogPresenter m_presenter = presentVisiblePageDialog;
    WtrLabPromptPresenter m_prompt = presentWtrLabLoginPrompt;
    QPointer<VisiblePageFetch> m_visible;
};
