// The books a source page links to: asking which to import, queueing them (through this page when the server
// only hands them to a browser), and landing the imported book.
#include "features/discover/presentation/source_browser_model.h"

#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"
#include "core/webview/web_view.h"
#include "features/book_links/data/book_link_download.h"
#include "features/book_links/data/webview_epub_fetch.h"
#include "features/books/data/open_after_import.h"
#include "features/books/domain/local_import_queue.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/reader.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/utils/source_url.h"

#include <QPointer>
#include <QUrl>

namespace {

const QString kBooksTag = QStringLiteral("SourceBrowser");

// The book fetcher's view of this browser's page.
class PageScriptRunner : public EpubFetchWebView
{
public:
    explicit PageScriptRunner(WebViewController &controller) : m_controller(&controller) {}
    void runJavaScript(const QString &script) override
    {
        if (m_controller) {
            auto run = m_controller->runJavaScript(script);
            Q_UNUSED(run);
        }
    }

private:
    // Becomes null when the controller is destroyed, so a fetch that outlives the browser runs its
    // script nowhere instead of on a dead object.
    QPointer<WebViewController> m_controller;
};

} // namespace

QString SourceBrowserModel::displayNameFor(const QString &url) const
{
    return epubDisplayNameForUrl(url);
}

void SourceBrowserModel::handleBookLink(const QString &url)
{
    if (m_closed)
        return;
    if (m_importingEpub) {
        logLine(kBooksTag, QStringLiteral("EPUB import already in flight — ignore tap"));
        return;
    }
    // Set before the question goes out, so a second book link tapped while it is open is ignored
    // above. It also makes the bookLinks action busy.
    m_importingEpub = true;
    emit stateChanged();
    emit confirmBookImport(url, epubDisplayNameForUrl(url));
}

void SourceBrowserModel::chooseBookLinks(const QStringList &chosen)
{
    if (m_closed || chosen.isEmpty())
        return;
    // One link takes the single-book question and with it the in-flight check; several get one
    // question for the whole lot.
    if (chosen.size() == 1)
        handleBookLink(chosen.first());
    else
        emit confirmBooksImport(chosen);
}

QString SourceBrowserModel::enqueueBook(const QString &url)
{
    WebViewFallback fallback;
    // An audio link keeps an empty fallback, so the queue is given no way to fetch it through the
    // page.
    if (!BrowserRules::isAudioDownload(url)) {
        // The queue may call the fallback long after the browser has gone. The guarded pointer
        // turns null with the model, and a destroyed or closed browser answers nullopt instead of
        // a task.
        QPointer<SourceBrowserModel> guard(this);
        fallback = [guard](const QString &link) -> std::optional<QCoro::Task<QByteArray>> {
            if (!guard || guard->m_closed)
                return std::nullopt;
            return guard->fetchThroughPage(link);
        };
    }
    return LocalImportQueue::instance().enqueueUrl(url, epubDisplayNameForUrl(url), QStringLiteral("file"), std::nullopt,
                                                   fallback);
}

void SourceBrowserModel::importBooks(const QStringList &urls)
{
    if (m_closed || urls.isEmpty())
        return;
    // The ids are dropped here: several books share one notice with their number, while importBook
    // passes its single id on through importQueued.
    for (const QString &url : urls)
        enqueueBook(url);
    const AppLocalizations &catalogue = AppLocalizations::of();
    emit notice(catalogue.text(L10n::discoverEpubsQueued, int(urls.size())), catalogue.text(L10n::commonView),
                QStringLiteral("viewBooks"));
}

void SourceBrowserModel::importBook(const QString &url)
{
    if (m_closed)
        return;
    const QString id = enqueueBook(url);
    emit importQueued(id, epubDisplayNameForUrl(url));
}

void SourceBrowserModel::importDialogClosed(const QString &taskId, const QString &answer)
{
    if (m_closed)
        return;
    // Looked up afresh, because the task may have moved on while the dialog was open. An id the
    // queue does not know ends here without a notice.
    const std::optional<LocalImportTask> task = LocalImportQueue::instance().byId(taskId);
    if (!task)
        return;
    const AppLocalizations &catalogue = AppLocalizations::of();
    // Any other answer leaves the task to the queue. The notice says so while the task is
    // unfinished; one that ended in the meantime gets none.
    if (answer != QLatin1String("ended")) {
        if (!task->isTerminal())
            emit notice(catalogue.text(L10n::discoverEpubQueued, task->displayName), QString(), QString());
        return;
    }
    switch (task->status) {
    case LocalImportStatus::done:
        if (task->book)
            landImportedBook(*task->book);
        return;
    case LocalImportStatus::cancelled:
        return;
    default:
        break;
    }
    const QString url = task->url.value_or(QString());
    logLine(kBooksTag, QStringLiteral("EPUB import FAILED for url=") + addressForLog(url) + QStringLiteral(": ") + task->errorText());
    if (const HttpRequestError *http = task->errorAs<HttpRequestError>()) {
        // The request of the response is preferred; the error's own request serves when there is
        // no response.
        const QString finalAddress = http->response() ? http->response()->request.uri().toString() : http->request().uri().toString();
        logLine(kBooksTag, QStringLiteral("HTTP error type=%1 status=%2 url=%3 message=%4")
                          .arg(toString(http->kind()))
                          .arg(http->statusCode())
                          .arg(addressForLog(finalAddress), http->message()));
    }
    // A DuplicateBookError gets its own text. Other failures share the general one, and their
    // details stay in the log.
    emit notice(task->errorAs<DuplicateBookError>() ? catalogue.text(L10n::discoverEpubDuplicate)
                                                     : catalogue.text(L10n::discoverEpubImportFailed),
                QString(), QString());
}

// Takes the book by value: the caller's task goes out of scope at the first wait, while this
// coroutine still needs the key and the title.
QCoro::Task<> SourceBrowserModel::landImportedBook(Book book)
{
    // This flag is shared and outlives the model. After a wait it has to be read before any
    // member, m_closed included, because the model may have been destroyed.
    std::shared_ptr<bool> alive = m_alive;
    auto reading = readOpenBookAfterImport();
    const bool openAfter = co_await reading;
    if (!*alive || m_closed)
        co_return;
    // Encoding keeps the key within one path segment: the key "a/b" gives /book/a%2Fb, not a path
    // with one more level.
    const QString location = QStringLiteral("/book/") + QString::fromLatin1(QUrl::toPercentEncoding(book.bookKey));
    if (openAfter) {
        NavigationRequests::instance().push(location);
        co_return;
    }
    const AppLocalizations &catalogue = AppLocalizations::of();
    // The location doubles as the action id of the notice; runNoticeAction recognises it by its
    // /book/ prefix.
    emit notice(catalogue.text(L10n::booksImportedTitle, book.displayTitle()), catalogue.text(L10n::readerOpen), location);
}

// Makes at most two attempts. A WebViewEpubFetchException on attempt 1 is logged and the loop goes
// round; on attempt 2 it goes to the caller. Any other exception is passed on at once, without a
// second try.
QCoro::Task<QByteArray> SourceBrowserModel::fetchThroughPage(QString url)
{
    std::shared_ptr<bool> alive = m_alive;
    PageScriptRunner runner(*m_controller);
    const qint64 maxBytes = BookLinkDownloadSettings::current().maxBytes;
    for (int attempt = 1;; ++attempt) {
        // Raised for the length of an attempt, because onChannelMessage drops what the page sends
        // while this is 0. As a counter, it lets one fetch end without shutting the channel for
        // another that overlaps it.
        ++m_fetchesInFlight;
        try {
            auto fetch = fetchEpubViaWebView(runner, url, AppScope::instance().clock(), maxBytes);
            QByteArray bytes = co_await fetch;
            // The coroutine can finish after the model is gone, so the counter is lowered only
            // while the model lives. The bytes are returned either way.
            if (*alive)
                --m_fetchesInFlight;
            co_return bytes;
        } catch (const WebViewEpubFetchException &e) {
            if (!*alive)
                throw;
            --m_fetchesInFlight;
            if (attempt >= 2)
                throw;
            logLine(kBooksTag, QStringLiteral("WebView fetch attempt %1 failed: %2").arg(attempt).arg(e.toString()));
        } catch (...) {
            if (*alive)
                --m_fetchesInFlight;
            throw;
        }
    }
}

void SourceBrowserModel::onChannelMessage(const QString &message)
{
    // Only this page's own download in flight may talk to the book fetcher, in messages of bounded size.
    if (m_fetchesInFlight <= 0) {
        logLine(kBooksTag, QStringLiteral("QuillNestEpubFetch message with no download in flight dropped"));
        return;
    }
    if (message.size() > kMaxChannelMessageChars) {
        logLine(kBooksTag, QStringLiteral("QuillNestEpubFetch message of %1 chars dropped").arg(message.size()));
        return;
    }
    dispatchEpubFetchMessage(message);
}

