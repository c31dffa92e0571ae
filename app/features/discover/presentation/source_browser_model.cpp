/*
 * Runs one browsing session over a single web view. The view's callbacks bring page state in:
 * navigations are let through or refused, a page start clears what belonged to the last page, and
 * a finish or an address change starts the settle timer, after which the page is scanned for book
 * links and the hints are weighed. The action button is derived from the address, the mode, the
 * links found and the favourite hosts. Work that waits runs in coroutines holding a share of
 * m_alive, which they check before touching the model again. close() saves the address and parks
 * the view on a blank page.
 */
#include "features/discover/presentation/source_browser_model.h"

#include "features/discover/data/discover_sources.h"
#include "features/discover/screens/add_source_sheet_model.h"

#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/logging/log.h"
#include "core/network/http_types.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "core/state/app_scope.h"
#include "core/webview/web_view.h"
#include "features/add_novel/presentation/add_novel_sheet_model.h"
#include "features/add_novel/presentation/source_picker_model.h"
#include "features/book_links/data/book_link_download.h"
#include "features/book_links/data/webview_epub_fetch.h"
#include "features/books/data/open_after_import.h"
#include "features/books/domain/local_import_queue.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/webview/page_request.h"
#include "features/discover/domain/web_ad_block.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/browser.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/reader.h"
#include "shared/navigation/navigation_requests.h"
#include "shared/utils/source_url.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace {

const QString kTag = QStringLiteral("SourceBrowser");
const QString kEpubChannel = QStringLiteral("QuillNestEpubFetch");

// Script results: a JSON string literal is decoded, anything else is used as it came.
QString resultText(const QVariant &value)
{
    const QString text = value.toString();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"));
        if (doc.isArray() && doc.array().size() == 1 && doc.array().at(0).isString())
            return doc.array().at(0).toString();
    }
    return text;
}

QString hostForLog(const QString &address)
{
    const QUrl url(address);
    // Keeps paths and queries out of the log. An address without a host, such as about:blank, is
    // logged by its first 64 characters.
    return url.host().isEmpty() ? address.left(64) : url.host();
}

// Lists the links whose address has one of these extensions followed by the end, "?" or "#", once
// each and in page order: book.epub?x=1 matches, book.epubs does not. An error in the page gives
// an empty list instead of a failed call.
const char *const kBookScanJs =
    "(function(){try{var re=/\\.(epub3?(\\.(images|noimages))?|pdf|m4b|m4a|mp3|cbz|cbr|cbt)($|\\?|#)/i;"
    "var seen={},out=[],as=document.querySelectorAll('a[href]');for(var i=0;i<as.length;i++){var h=as[i].href;"
    "if(!h||!re.test(h)||seen[h])continue;seen[h]=1;out.push(h);}return JSON.stringify(out);}catch(e){return '[]';}})()";

QCoro::Task<std::optional<QString>> readLastFromDatabase()
{
    auto read = DatabaseService::instance().db().lastBrowserUrl();
    co_return co_await read;
}

void writeLastToDatabase(const QString &url)
{
    // The address is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while the lambda itself is gone at the end of this statement. Nobody waits for the
    // result, so a failed write is only logged.
    [](QString address) -> QCoro::Task<> {
        try {
            auto write = DatabaseService::instance().db().saveLastBrowserUrl(address);
            co_await write;
        } catch (const std::exception &e) {
            logLine(kTag, QStringLiteral("session save failed: ") + QString::fromUtf8(e.what()));
        }
    }(url);
}

// The default answer to the hint question; with it askHint shows nothing.
QCoro::Task<bool> noHintPending(const QString &)
{
    co_return false;
}

// Reveals every service-hidden source, fetches the catalogue again and answers how many sources are listed.
QCoro::Task<int> revealAllSourcesInPreferences()
{
    DiscoverSources &sources = DiscoverSources::instance();
    sources.enableRevealAll();
    sources.reload();
    // The count is taken after this wait, since until the reload has finished the list may still
    // be the old one.
    auto loaded = sources.loaded();
    co_await loaded;
    co_return int(DiscoverSources::instance().visibleSources().size());
}

// The sheet host reports the sheet gone (saved or dismissed) through `closed`.
QCoro::Task<> openFavoriteSourceSheet(const QString &origin, const QString &title)
{
    AddSourceSheets &sheets = AddSourceSheets::instance();
    // The wait is set up before the sheet opens; set up afterwards, it would miss a close reported
    // during open().
    auto closed = nextSignal(&sheets, &AddSourceSheets::closed);
    sheets.open(origin, title, true);
    co_await closed;
}

const QString kPickNovelHint = QStringLiteral("browser_pick_novel_hint");
const QString kAddFabHint = QStringLiteral("browser_add_fab");

// The favourite source hosts are the ones the source picker keeps, compared in lower case.
QSet<QString> pickerFavoriteHosts()
{
    QSet<QString> hosts;
    for (const QString &host : SourcePickerCatalogue::instance().favoriteHosts())
        hosts.insert(host.trimmed().toLower());
    // A set, so hosts that differ only in case or outer spaces count once.
    return hosts;
}

} // namespace

SourceBrowserSeams &SourceBrowserSeams::instance()
{
    // The entries are matched by position, so their order is part of the contract. Callers get a
    // reference and look the functions up at each use, so a replaced entry takes effect from the
    // next call.
    static SourceBrowserSeams seams{
        pickerFavoriteHosts,
        openFavoriteSourceSheet,
        readLastFromDatabase,
        writeLastToDatabase,
        noHintPending,
        [](const QString &, const QString &) {},
        revealAllSourcesInPreferences,
    };
    return seams;
}

SourceBrowserModel::SourceBrowserModel(QObject *parent) : QObject(parent), m_controller(std::make_unique<WebViewController>())
{
    // The favourite button goes as soon as the site becomes a favourite.
    connect(&SourcePickerCatalogue::instance(), &SourcePickerCatalogue::changed, this, &SourceBrowserModel::stateChanged);
    // Starting a running timer begins its wait anew, so a burst of address changes leads to one
    // scan, after the last of them.
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] {
        if (m_closed)
            return;
        evaluateHints();
        scanBookLinks();
    });
    m_addFabHintTimer.setSingleShot(true);
    m_addFabHintTimer.setInterval(kAddFabHintDelayMs);
    connect(&m_addFabHintTimer, &QTimer::timeout, this, [this] {
        // evaluateHints may have asked for this hint already on a page that looks like a novel.
        // The shared flag keeps the two ways from both asking.
        if (m_closed || m_addFabHintEvaluated || isEpubOnlySourceUrl(m_currentUrl))
            return;
        m_addFabHintEvaluated = true;
        askHint(kAddFabHint, &m_showAddFabHint);
    });
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kSaveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveNow(m_pendingSave); });

    // The link scan, the page capture and the book fetcher's channel all rely on scripts in the
    // page.
    m_controller->setJavaScriptMode(JavaScriptMode::Unrestricted);
    auto delegate = std::make_shared<WebViewNavigationDelegate>();
    delegate->onNavigationRequest = [this](const WebViewNavigationRequest &request) {
        return onNavigationRequest(request.url, request.isMainFrame) ? NavigationDecision::Navigate : NavigationDecision::Prevent;
    };
    delegate->onPageStarted = [this](const QString &url) { onPageStarted(url); };
    delegate->onPageFinished = [this](const QString &url) { onPageFinished(url); };
    delegate->onProgress = [this](int percent) { onProgress(percent); };
    // A missing address becomes an empty one, which onUrlChange ignores.
    delegate->onUrlChange = [this](const std::optional<QString> &url) { onUrlChange(url.value_or(QString())); };
    m_controller->setNavigationDelegate(delegate);
    WebViewJavaScriptChannel channel;
    channel.name = kEpubChannel;
    channel.onMessage = [this](const QString &message) { onChannelMessage(message); };
    auto add = m_controller->addJavaScriptChannel(channel);
    Q_UNUSED(add);
}

// Coroutines still waiting keep their share of the flag after the model is gone and stop when they
// read false.
SourceBrowserModel::~SourceBrowserModel()
{
    *m_alive = false;
}

QObject *SourceBrowserModel::controllerObject() const
{
    return m_controller.get();
}

bool SourceBrowserModel::pagesAvailable() const
{
    return m_controller->isAvailable();
}

void SourceBrowserModel::setTimings(int settleMs, int saveMs, int addFabHintMs)
{
    // On a timer that is already running, setInterval also starts the wait over.
    m_settleTimer.setInterval(settleMs);
    m_saveTimer.setInterval(saveMs);
    m_addFabHintTimer.setInterval(addFabHintMs);
}

bool SourceBrowserModel::adBlock() const
{
    return WebAdBlockNotifier::state();
}

QString SourceBrowserModel::action() const
{
    // Worked out at each call and stored nowhere, so a change to the address, the mode, the links
    // or the favourites needs a change signal for the button to follow. runAction and actionBusy
    // compare against these same strings.
    switch (BrowserRules::actionFor(m_currentUrl, m_mode, !m_bookLinks.isEmpty(), SourceBrowserSeams::instance().favoriteHosts())) {
    case BrowserRules::Action::BookLinks: return QStringLiteral("bookLinks");
    case BrowserRules::Action::AddAllSources: return QStringLiteral("addAllSources");
    case BrowserRules::Action::AddFavoriteSource: return QStringLiteral("addFavoriteSource");
    case BrowserRules::Action::AddToLibrary: return QStringLiteral("addToLibrary");
    case BrowserRules::Action::None: break;
    }
    return QString();
}

bool SourceBrowserModel::actionBusy() const
{
    const QString kind = action();
    if (kind == QLatin1String("bookLinks"))
        return m_importingEpub;
    if (kind == QLatin1String("addAllSources"))
        return m_addingAllSources;
    if (kind == QLatin1String("addFavoriteSource"))
        return m_addingFavoriteSource;
    // Each action has a flag of its own, so one still running does not make a different action on
    // the next page look busy. This line also answers when there is no action.
    return m_addingNovel;
}

bool SourceBrowserModel::novelUpdatesBanner() const
{
    return m_mode != BrowserRules::Mode::EpubOnly && isNovelUpdatesUrl(m_currentUrl);
}

bool SourceBrowserModel::chapterWarning() const
{
    // The warning gives way to found book links and to a visible add hint. It therefore depends on
    // m_showAddFabHint, and dismissing that hint can bring the warning up.
    return m_mode == BrowserRules::Mode::Normal && !isEpubOnlySourceUrl(m_currentUrl) && m_bookLinks.isEmpty()
           && !m_showAddFabHint && looksLikeChapterUrl(m_currentUrl);
}

void SourceBrowserModel::open(const QVariantMap &args)
{
    const QString target = args.value(QStringLiteral("target")).toString();
    BrowserRules::Mode mode = BrowserRules::Mode::Normal;
    // With both flags set, epubOnly wins. Missing keys read as false and as an empty target, which
    // gives a normal session at the saved address.
    if (args.value(QStringLiteral("epubOnly")).toBool())
        mode = BrowserRules::Mode::EpubOnly;
    else if (args.value(QStringLiteral("plainBrowsing")).toBool())
        mode = BrowserRules::Mode::BrowseOnly;
    start(target, mode);
}

void SourceBrowserModel::start(const QString &initialUrl, BrowserRules::Mode mode)
{
    m_mode = mode;
    emit modeChanged();
    m_initialUrl = initialUrl.trimmed();
    // Fills the address before the page has reported anything, so the action and the warnings
    // already match the requested page.
    setAddressAndUrl(m_initialUrl);
    if (!m_initialUrl.isEmpty()) {
        load(m_initialUrl);
        return;
    }
    // Reached only without an address. The saved one is read except in EpubOnly mode, and a failed
    // read leaves it unset, so initialAddress still chooses where to begin. self is a plain
    // pointer and is good only while alive is true.
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive, BrowserRules::Mode mode) -> QCoro::Task<> {
        std::optional<QString> saved;
        if (mode != BrowserRules::Mode::EpubOnly) {
            try {
                auto read = SourceBrowserSeams::instance().readLastUrl();
                saved = co_await read;
            } catch (const std::exception &e) {
                logLine(kTag, QStringLiteral("last address not read: ") + QString::fromUtf8(e.what()));
            }
        }
        // The order matters: self->m_closed may be read only once the flag has shown that self
        // still exists.
        if (!*alive || self->m_closed)
            co_return;
        const QString address = BrowserRules::initialAddress(QString(), mode, saved);
        self->setAddressAndUrl(address);
        self->load(address);
    }(this, m_alive, mode);
}

void SourceBrowserModel::load(const QString &url)
{
    QString address = url;
    // An address isLoadable turns down gets a second look: "novels" has no scheme and goes through
    // addressFromTyped, while something like mailto:x has one and is refused with a notice.
    if (!BrowserRules::isLoadable(address)) {
        // An address with no scheme is taken as typed text; any other scheme is not loaded.
        if (QUrl(address).scheme().isEmpty() || !address.contains(QLatin1Char(':'))) {
            address = BrowserRules::addressFromTyped(address);
        } else {
            logLine(kTag, QStringLiteral("refused to load a non-web address (") + QUrl(address).scheme() + u')');
            emit notice(AppLocalizations::of().text(L10n::readerCouldNotOpenUrl, url), QString(), QString());
            return;
        }
    }
    logLine(kTag, QStringLiteral("load host=") + hostForLog(address));
    // The address bar is left alone here; the page callbacks set it once the view reports the
    // page.
    auto request = m_controller->loadRequest(WebViewLoadRequest{QUrl(address), QStringLiteral("get"), {}});
    Q_UNUSED(request);
}

void SourceBrowserModel::setAddressAndUrl(const QString &url)
{
    // Both have to match before the signals are skipped, since either may have moved alone.
    if (url == m_address && url == m_currentUrl)
        return;
    m_address = url;
    m_currentUrl = url;
    emit addressChanged();
    emit stateChanged();
}

// The tests run in a fixed order: book links, addresses that are not loadable, then ads. The first
// two concern the main frame only and hold with the ad block off; a navigation inside a frame can
// be refused only as an ad.
bool SourceBrowserModel::onNavigationRequest(const QString &url, bool mainFrame)
{
    if (mainFrame && BrowserRules::interceptsNavigation(url, m_mode)) {
        logLine(kTag, QStringLiteral("book link intercepted host=") + hostForLog(url));
        // Queued, because the web view is waiting for this function's answer: the question is
        // raised after the navigation has been refused. If the model is destroyed first, the
        // queued call is dropped with it.
        QMetaObject::invokeMethod(this, [this, url] { handleBookLink(url); }, Qt::QueuedConnection);
        return false;
    }
    if (mainFrame && !BrowserRules::isLoadable(url)) {
        logLine(kTag, QStringLiteral("navigation to a non-web address refused (") + QUrl(url).scheme() + u')');
        return false;
    }
    if (!WebAdBlockNotifier::state())
        return true;
    // The pass fits exactly one address and is used up here, so the next navigation to it is
    // tested as an ad again.
    if (m_allowOnceUrl && *m_allowOnceUrl == url) {
        m_allowOnceUrl.reset();
        return true;
    }
    if (!WebAdBlock::isWebAdNavigation(url, m_currentUrl))
        return true;
    // A refused main-frame navigation leaves the user on the old page and needs a notice with a
    // way through. A refused frame stays silent. Only the latest blocked address is kept for
    // openBlockedAnyway.
    if (mainFrame && !m_closed) {
        const QUrl parsed(url);
        const QString host = parsed.isValid() ? parsed.host() : url;
        m_blockedTarget = url;
        logLine(kTag, QStringLiteral("ad navigation blocked host=") + host);
        emit notice(AppLocalizations::of().text(L10n::browserAdBlockedRedirect, host),
                    AppLocalizations::of().text(L10n::browserAdBlockedOpen), QStringLiteral("openBlocked"));
    }
    return false;
}

void SourceBrowserModel::openBlockedAnyway()
{
    if (m_blockedTarget.isEmpty())
        return;
    // The pass has to be in place before the load, whose navigation may come back through
    // onNavigationRequest and would be blocked again without it.
    m_allowOnceUrl = m_blockedTarget;
    load(m_blockedTarget);
}

void SourceBrowserModel::onPageStarted(const QString &url)
{
    if (m_closed)
        return;
    // A scan due for the last page would now run in the middle of this load, so it is called off;
    // onPageFinished starts the timer again.
    m_settleTimer.stop();
    m_progress = 0;
    // The style sheet lives in the document, so a new page needs it installed anew.
    m_adHideInjected = false;
    m_loading = true;
    m_bookLinks.clear();
    m_address = url;
    m_currentUrl = url;
    emit progressChanged();
    emit addressChanged();
    emit stateChanged();
}

void SourceBrowserModel::onProgress(int percent)
{
    if (m_closed)
        return;
    m_progress = percent / 100.0;
    emit progressChanged();
    // Hides ads before the page has finished loading. Progress is reported many times per page,
    // and the flag keeps this to one run. onPageFinished runs the script once more, which changes
    // nothing where the sheet is already in.
    if (percent >= 40 && !m_adHideInjected) {
        m_adHideInjected = true;
        injectAdHide();
    }
}

void SourceBrowserModel::onPageFinished(const QString &url)
{
    if (m_closed)
        return;
    m_progress = 1;
    m_loading = false;
    m_address = url;
    m_currentUrl = url;
    emit progressChanged();
    emit addressChanged();
    emit stateChanged();
    injectAdHide();
    settle();
    scheduleSave(url);
}

void SourceBrowserModel::onUrlChange(const QString &url)
{
    // A normal load has already stored its address in onPageStarted and stops here. What gets
    // through is a change without a page load, as when a site's script moves through its history;
    // it gets the same settling and saving. Links already found stay until the next scan replaces
    // them.
    if (m_closed || url.isEmpty() || url == m_currentUrl)
        return;
    setAddressAndUrl(url);
    settle();
    scheduleSave(url);
}

void SourceBrowserModel::injectAdHide()
{
    if (!WebAdBlockNotifier::state())
        return;
    auto run = m_controller->runJavaScript(WebAdBlock::script());
    Q_UNUSED(run);
}

void SourceBrowserModel::settle()
{
    // The history buttons are brought up to date at once, while the scan and the hints wait until
    // the page has been quiet for the interval.
    refreshHistory();
    m_settleTimer.start();
}

void SourceBrowserModel::refreshHistory()
{
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        try {
            auto back = self->m_controller->canGoBack();
            const bool canBack = co_await back;
            // Checked between the two waits as well, because the next call goes through self.
            if (!*alive)
                co_return;
            auto forward = self->m_controller->canGoForward();
            const bool canForward = co_await forward;
            if (!*alive || self->m_closed)
                co_return;
            if (canBack != self->m_canGoBack || canForward != self->m_canGoForward) {
                self->m_canGoBack = canBack;
                self->m_canGoForward = canForward;
                emit self->historyChanged();
            }
        } catch (const std::exception &e) {
            if (*alive)
                logLine(kTag, QStringLiteral("history state refresh failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, m_alive);
}

void SourceBrowserModel::scanBookLinks()
{
    // Each scan takes the next number, and a result counts only if its number is still the latest.
    // If scan 4 answers after scan 5 has started, it is dropped and does not overwrite newer
    // links.
    const quint64 generation = ++m_scanGeneration;
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive, quint64 generation) -> QCoro::Task<> {
        try {
            auto scan = self->m_controller->runJavaScriptReturningResult(QString::fromLatin1(kBookScanJs));
            const QVariant result = co_await scan;
            if (!*alive || self->m_closed || generation != self->m_scanGeneration)
                co_return;
            // The script returns its array as a string, which may arrive quoted as a JSON literal.
            // resultText takes off that outer layer, and the parse below reads the array itself.
            const QString text = resultText(result).trimmed();
            QStringList scanned;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (!text.isEmpty() && doc.isArray()) {
                for (const QJsonValue &value : doc.array()) {
                    if (value.isString())
                        scanned << value.toString();
                }
            }
            // Text that is not an array counts as no links and so clears the old ones, whereas a
            // scan that throws leaves them as they were.
            const QStringList kept = BrowserRules::keptBookLinks(scanned, self->m_mode);
            if (kept != self->m_bookLinks) {
                self->m_bookLinks = kept;
                emit self->stateChanged();
            }
        } catch (const std::exception &e) {
            if (*alive)
                logLine(kTag, QStringLiteral("epub scan failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, m_alive, generation);
}

void SourceBrowserModel::scheduleSave(const QString &url)
{
    // An address that is not savable touches neither the timer nor m_pendingSave, so an earlier
    // one still waiting is written all the same.
    if (!BrowserRules::isSavable(url, m_mode, m_lastSavedUrl))
        return;
    m_pendingSave = url;
    m_saveTimer.start();
}

void SourceBrowserModel::saveNow(const QString &url)
{
    // Tested again because close() comes here directly, and because m_lastSavedUrl may have
    // changed since the save was scheduled.
    if (!BrowserRules::isSavable(url, m_mode, m_lastSavedUrl))
        return;
    m_lastSavedUrl = url;
    SourceBrowserSeams::instance().writeLastUrl(url);
}

void SourceBrowserModel::submitAddress(const QString &typed)
{
    const QString address = BrowserRules::addressFromTyped(typed);
    if (address.isEmpty())
        return;
    load(address);
}

void SourceBrowserModel::goBack()
{
    auto run = m_controller->goBack();
    Q_UNUSED(run);
}

bool SourceBrowserModel::back()
{
    // The web view answers canGoBack only after a wait, so the value cached by refreshHistory
    // decides. False tells the caller that there was no page to go back to.
    if (!m_canGoBack)
        return false;
    goBack();
    return true;
}

void SourceBrowserModel::goForward()
{
    auto run = m_controller->goForward();
    Q_UNUSED(run);
}

void SourceBrowserModel::reload()
{
    auto run = m_controller->reload();
    Q_UNUSED(run);
}

void SourceBrowserModel::toggleAdBlock()
{
    const bool on = !WebAdBlockNotifier::state();
    WebAdBlockNotifier::set(on);
    emit adBlockChanged();
    emit notice(AppLocalizations::of().text(on ? L10n::browserAdBlockOnToast : L10n::browserAdBlockOffToast), QString(), QString());
    // The script only ever adds the style sheet, so a fresh document is what takes it off after
    // switching off. After switching on, the reload brings it in from the start.
    reload();
}

void SourceBrowserModel::openExternally()
{
    const QString address = !m_currentUrl.isEmpty() ? m_currentUrl : m_initialUrl;
    const QUrl url(address);
    const QString failed = AppLocalizations::of().text(L10n::readerCouldNotOpenUrl, address);
    // Only web addresses leave for the system browser; one that nothing there takes is said with its address.
    if (url.isValid() && BrowserRules::isLoadable(address) && address != QLatin1String("about:blank"))
        openOutside(url, failed);
    else
        emit notice(failed, QString(), QString());
}

bool SourceBrowserModel::needsChapterConfirm() const
{
    return looksLikeChapterUrl(m_currentUrl);
}

void SourceBrowserModel::runAction()
{
    // Asked for again instead of taken from the caller, so a tap acts on what the button stands
    // for now.
    const QString kind = action();
    if (kind == QLatin1String("bookLinks")) {
        const QStringList links = m_bookLinks;
        if (links.size() == 1)
            handleBookLink(links.first());
        else if (links.size() > 1)
            emit pickBookLinks(links);
    } else if (kind == QLatin1String("addAllSources")) {
        addAllSources();
    } else if (kind == QLatin1String("addFavoriteSource")) {
        if (m_addingFavoriteSource || m_currentUrl.isEmpty())
            return;
        // Stays set until the sheet has closed; a second tap meanwhile returns above.
        m_addingFavoriteSource = true;
        dismissAddFabHint();
        emit stateChanged();
        const QUrl url(m_currentUrl);
        QString origin = m_currentUrl;
        // The favourite is the site and not the page: path and query are cut off. port() is -1
        // when the address names no port, so only a written one such as 8080 is appended.
        if (url.isValid())
            origin = url.scheme() + QStringLiteral("://") + url.host() + (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString()) + u'/';
        [](SourceBrowserModel *self, std::shared_ptr<bool> alive, QString origin) -> QCoro::Task<> {
            QString title;
            try {
                auto read = self->m_controller->runJavaScriptReturningResult(QStringLiteral("document.title"));
                // The title is an extra: when the read fails it stays empty and the sheet opens
                // all the same.
                title = resultText(co_await read).trimmed();
            } catch (const std::exception &e) {
                if (*alive)
                    logLine(kTag, QStringLiteral("title capture failed: ") + QString::fromUtf8(e.what()));
            }
            if (!*alive || self->m_closed)
                co_return;
            // Busy for the whole action: the button keeps its spinner until the sheet has closed.
            try {
                auto sheet = SourceBrowserSeams::instance().addSource(origin, title);
                co_await sheet;
            } catch (const std::exception &e) {
                if (*alive)
                    logLine(kTag, QStringLiteral("add-source sheet failed: ") + QString::fromUtf8(e.what()));
            }
            if (!*alive || self->m_closed)
                co_return;
            self->m_addingFavoriteSource = false;
            emit self->stateChanged();
        }(this, m_alive, origin);
    } else if (kind == QLatin1String("addToLibrary")) {
        addToLibrary();
    }
}

void SourceBrowserModel::addToLibrary()
{
    if (m_currentUrl.isEmpty() || m_currentUrl == QLatin1String("about:blank"))
        return;
    if (m_addingNovel) {
        logLine(kTag, QStringLiteral("_tryAddNovel already in flight — ignore tap"));
        return;
    }
    // Marks the whole way from the tap to the end of the sheet. It is given back by
    // answerChapterPage on a no, by captureForSheet when the browser has closed, and by
    // addNovelFinished otherwise; a new way out has to clear it too, or the button stays busy.
    m_addingNovel = true;
    dismissAddFabHint();
    emit stateChanged();
    // A tap during the question finds the action busy: one question, one sheet.
    if (looksLikeChapterUrl(m_currentUrl)) {
        // The address is kept with the question, because m_currentUrl may change before the answer
        // comes.
        m_chapterQuestionUrl = m_currentUrl;
        emit chapterPageQuestion();
        return;
    }
    captureForSheet(m_currentUrl);
}

void SourceBrowserModel::answerChapterPage(bool addAnyway)
{
    if (m_chapterQuestionUrl.isEmpty())
        return;
    // Reading the address also empties it, so a second answer to the same question finds nothing
    // and returns above.
    const QString url = std::exchange(m_chapterQuestionUrl, QString());
    if (!addAnyway || m_closed) {
        m_addingNovel = false;
        emit stateChanged();
        return;
    }
    captureForSheet(url);
}

void SourceBrowserModel::captureForSheet(const QString &pageUrl)
{
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive, QString url) -> QCoro::Task<> {
        std::optional<QString> html;
        try {
            auto read = self->m_controller->runJavaScriptReturningResult(QStringLiteral("document.documentElement.outerHTML"));
            const QString text = resultText(co_await read);
            // A page that is too large does not stop the adding: html stays unset, as it does
            // after a failed capture, and the sheet still gets the address.
            if (text.size() > ByoHtmlService::kMaxHtmlChars)
                logLine(kTag, QStringLiteral("HTML too large (%1 > %2), skipping").arg(text.size()).arg(ByoHtmlService::kMaxHtmlChars));
            else if (!text.isEmpty())
                html = text;
        } catch (const std::exception &e) {
            if (*alive)
                logLine(kTag, QStringLiteral("outerHTML capture failed: ") + QString::fromUtf8(e.what()));
        }
        if (!*alive)
            co_return;
        // One arg() call: an escaped address ("%3F...") must not be read as a place of a later argument.
        logLine(kTag, QStringLiteral("_tryAddNovel sourceUrl=%1 isNu=%2 outerHtmlBytes=%3")
                          .arg(url, isNovelUpdatesUrl(url) ? QStringLiteral("true") : QStringLiteral("false"),
                               QString::number(html ? html->size() : 0)));
        std::optional<QString> chapterList;
        // Pages that isNovelUpdatesUrl accepts get a second capture, for their chapter list. A
        // failure there is logged and leaves the list unset, without losing the HTML already read.
        if (isNovelUpdatesUrl(url)) {
            try {
                auto capture = captureNovelUpdatesChapterList(*self->m_controller, QStringLiteral("SourceBrowser.NU"));
                chapterList = co_await capture;
            } catch (const std::exception &e) {
                if (*alive)
                    logLine(kTag, QStringLiteral("NU chapter-list capture error: ") + QString::fromUtf8(e.what()));
            }
            if (!*alive)
                co_return;
            logLine(kTag, QStringLiteral("NU AJAX capture returned %1 bytes").arg(chapterList ? chapterList->size() : 0));
        }
        if (self->m_closed) {
            self->m_addingNovel = false;
            co_return;
        }
        // Stored before the signal, since a handler may call resolveInSheet at once, and that
        // reads all three.
        self->m_captured = html;
        self->m_capturedChapterList = chapterList;
        self->m_capturedUrl = url;
        emit self->addNovelReady(url);
    }(this, m_alive, pageUrl);
}

void SourceBrowserModel::resolveInSheet(QObject *sheetModel)
{
    auto *sheet = qobject_cast<AddNovelSheetModel *>(sheetModel);
    if (!sheet)
        return;
    sheet->resolveCaptured(m_capturedUrl, m_captured, m_capturedChapterList);
    // The page text can be as long as kMaxHtmlChars, so it is let go once handed over. A further
    // call would pass the address alone.
    m_captured.reset();
    m_capturedChapterList.reset();
}

void SourceBrowserModel::addNovelFinished()
{
    m_addingNovel = false;
    emit stateChanged();
}

void SourceBrowserModel::runNoticeAction(const QString &actionId)
{
    // The ids come from this model's own notices: openBlocked from a refused ad, viewBooks from
    // importBooks, and a /book/ path from landImportedBook. An unknown or empty id does nothing.
    if (actionId == QLatin1String("openBlocked"))
        openBlockedAnyway();
    else if (actionId == QLatin1String("viewBooks"))
        AppRouter::instance().go(QStringLiteral("/tab/books"));
    else if (actionId.startsWith(QLatin1String("/book/")))
        NavigationRequests::instance().push(actionId);
}

void SourceBrowserModel::addAllSources()
{
    if (m_addingAllSources)
        return;
    m_addingAllSources = true;
    dismissAddFabHint();
    emit stateChanged();
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        int count = 0;
        try {
            auto reveal = SourceBrowserSeams::instance().revealAllSources();
            count = co_await reveal;
        } catch (...) {
            count = 0; // a failed reveal or reload still closes the browser, with no count
        }
        if (!*alive || self->m_closed)
            co_return;
        self->m_addingAllSources = false;
        emit self->stateChanged();
        // The browser asks to be closed only in sourcesCountShown. With a positive count that call
        // is left to whoever receives sourcesCountReady; with none there is nothing to present,
        // and it is made here.
        if (count > 0)
            emit self->sourcesCountReady(count);
        else
            self->sourcesCountShown(0);
    }(this, m_alive);
}

void SourceBrowserModel::sourcesCountShown(int count)
{
    if (m_closed)
        return;
    const AppLocalizations &catalogue = AppLocalizations::of();
    // The browser closes at once: the count goes to the application's notice host, which outlives the page.
    AppNotices::instance().showText(count < 1 ? catalogue.text(L10n::discoverAllSourcesAdded)
                                              : catalogue.text(L10n::discoverSourcesAdded, count));
    emit closeRequested();
}

void SourceBrowserModel::evaluateHints()
{
    if (m_mode != BrowserRules::Mode::Normal || isEpubOnlySourceUrl(m_currentUrl))
        return;
    // This runs after every settle, so the flags are what limits each hint to one question per
    // browser.
    if (!m_pickNovelHintEvaluated) {
        m_pickNovelHintEvaluated = true;
        askHint(kPickNovelHint, &m_showPickNovelHint);
    }
    if (m_addFabHintEvaluated)
        return;
    // A page that looks like a novel asks for the hint at once. Elsewhere the timer is started a
    // single time and later pages do not restart it, so its delay counts from the first settle and
    // not from the latest.
    if (BrowserRules::looksLikeNovelPage(m_currentUrl)) {
        m_addFabHintEvaluated = true;
        askHint(kAddFabHint, &m_showAddFabHint);
    } else if (!m_addFabHintTimerStarted) {
        m_addFabHintTimerStarted = true;
        m_addFabHintTimer.start();
    }
}

void SourceBrowserModel::askHint(const QString &id, bool *shown)
{
    [](SourceBrowserModel *self, std::shared_ptr<bool> alive, QString id, bool *shown) -> QCoro::Task<> {
        bool pending = false;
        try {
            auto ask = SourceBrowserSeams::instance().hintPending(id);
            pending = co_await ask;
        } catch (const std::exception &e) {
            if (*alive)
                logLine(kTag, QStringLiteral("hint query failed: ") + QString::fromUtf8(e.what()));
        }
        // shown points at a member of the model, so like m_closed it is read only after the alive
        // check. A failed query leaves pending false and shows nothing.
        if (!*alive || self->m_closed || !pending || *shown)
            co_return;
        *shown = true;
        emit self->hintsChanged();
        // chapterWarning depends on the add hint, so hintsChanged alone would leave it out of
        // date.
        emit self->stateChanged();
    }(this, m_alive, id, shown);
}

void SourceBrowserModel::dismissHint(const QString &id, bool *shown)
{
    // A hint that is not on screen is not marked as shown. The add actions can therefore dismiss
    // freely without using up a hint the user has not seen.
    if (!*shown)
        return;
    *shown = false;
    SourceBrowserSeams::instance().markHintShown(id, QStringLiteral("source_browser_screen"));
    emit hintsChanged();
    emit stateChanged();
}

void SourceBrowserModel::dismissPickNovelHint()
{
    dismissHint(kPickNovelHint, &m_showPickNovelHint);
}

void SourceBrowserModel::dismissAddFabHint()
{
    dismissHint(kAddFabHint, &m_showAddFabHint);
}

void SourceBrowserModel::close()
{
    if (m_closed)
        return;
    // Set before the blank page is loaded below, so the page callbacks ignore that load and
    // about:blank does not become the current address.
    m_closed = true;
    m_saveTimer.stop();
    m_settleTimer.stop();
    m_addFabHintTimer.stop();
    // The save timer has just been stopped, so the address is written here without its delay.
    saveNow(m_currentUrl);
    // Replaces the site with a blank page, so its scripts and media do not run on while the view
    // still exists.
    auto park = m_controller->loadRequest(WebViewLoadRequest{QUrl(QStringLiteral("about:blank")), QStringLiteral("get"), {}});
    Q_UNUSED(park);
}

QList<QPair<QString, QUrl>> sourceBrowserScreens()
{
    return {{QStringLiteral("SourceBrowserScreen"),
             QUrl(QStringLiteral("qrc:/qt/qml/Velmora/SourceBrowser/SourceBrowserScreen.qml"))}};
}
