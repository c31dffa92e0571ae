#pragma once

#include "features/add_novel/domain/browser_rules.h"
#include "features/books/domain/book.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class WebViewController;

// The neighbours the browser calls that other areas fill: favourite source hosts (by default the source
// picker's) and the add-source sheet (by default the Discover one, with starring).
struct SourceBrowserSeams {
    std::function<QSet<QString>()> favoriteHosts;
    // Opens the add-source sheet for a site, marked to become a favourite; ends when the sheet has closed.
    std::function<QCoro::Task<>(const QString &origin, const QString &title)> addSource;
    // The saved last address (the browser_session row) and its write.
    std::function<QCoro::Task<std::optional<QString>>()> readLastUrl;
    std::function<void(const QString &url)> writeLastUrl;
    // Whether a first-use hint is still to be shown, and recording it as shown (the first-time-use controller
    // fills both; first-use marks are never pending on the desktop, so neither hint shows).
    std::function<QCoro::Task<bool>(const QString &id)> hintPending;
    std::function<void(const QString &id, const QString &screen)> markHintShown;
    // "Add All Sources": reveals the hidden sources and answers how many sources the list then holds.
    std::function<QCoro::Task<int>()> revealAllSources;
    static SourceBrowserSeams &instance();
};

// The in-app source browser's state (the view is SourceBrowserScreen.qml): one page with its address field,
// history, load progress, the saved last address, book links found on the page and intercepted when followed,
// the ad block, and adding the page as a novel.
class SourceBrowserModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *controller READ controllerObject CONSTANT)
    // False when the web engine could not be loaded: the screen says so where the page would be.
    Q_PROPERTY(bool pagesAvailable READ pagesAvailable CONSTANT)
    Q_PROPERTY(QString address READ address NOTIFY addressChanged)
    Q_PROPERTY(QString currentUrl READ currentUrl NOTIFY addressChanged)
    Q_PROPERTY(bool secure READ secure NOTIFY addressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY progressChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY historyChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY historyChanged)
    Q_PROPERTY(bool adBlock READ adBlock NOTIFY adBlockChanged)
    Q_PROPERTY(QStringList bookLinks READ bookLinks NOTIFY stateChanged)
    // "", "bookLinks", "addAllSources", "addFavoriteSource", "addToLibrary"
    Q_PROPERTY(QString action READ action NOTIFY stateChanged)
    Q_PROPERTY(bool actionBusy READ actionBusy NOTIFY stateChanged)
    Q_PROPERTY(bool novelUpdatesBanner READ novelUpdatesBanner NOTIFY addressChanged)
    Q_PROPERTY(bool chapterWarning READ chapterWarning NOTIFY stateChanged)
    Q_PROPERTY(bool epubOnly READ epubOnly NOTIFY modeChanged)
    Q_PROPERTY(bool showPickNovelHint READ showPickNovelHint NOTIFY hintsChanged)
    Q_PROPERTY(bool showAddFabHint READ showAddFabHint NOTIFY hintsChanged)
public:
    explicit SourceBrowserModel(QObject *parent = nullptr);
    ~SourceBrowserModel() override;

    static constexpr int kSettleMs = 400;
    static constexpr int kSaveDelayMs = 1000;
    static constexpr int kAddFabHintDelayMs = 15000;
    // A channel message longer than one chunk's base64 and its frame is not a message of ours.
    static constexpr qsizetype kMaxChannelMessageChars = 410000;

    QObject *controllerObject() const;
    WebViewController &controller() { return *m_controller; }
    bool pagesAvailable() const;
    QString address() const { return m_address; }
    QString currentUrl() const { return m_currentUrl; }
    bool secure() const { return m_currentUrl.startsWith(QLatin1String("https://")); }
    double progress() const { return m_progress; }
    bool loading() const { return m_loading; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool adBlock() const;
    QStringList bookLinks() const { return m_bookLinks; }
    QString action() const;
    bool actionBusy() const;
    bool novelUpdatesBanner() const;
    bool chapterWarning() const;
    bool epubOnly() const { return m_mode == BrowserRules::Mode::EpubOnly; }
    BrowserRules::Mode mode() const { return m_mode; }
    bool showPickNovelHint() const { return m_showPickNovelHint; }
    bool showAddFabHint() const { return m_showAddFabHint; }

    // Start-up from the route's arguments: "target" (address or source id), "epubOnly", "plainBrowsing".
    Q_INVOKABLE void open(const QVariantMap &args);
    void start(const QString &initialUrl, BrowserRules::Mode mode);
    Q_INVOKABLE void submitAddress(const QString &typed);
    Q_INVOKABLE void goBack();
    // The back key: one step back in the page's history when there is one (true), else false and the
    // screen closes.
    Q_INVOKABLE bool back();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleAdBlock();
    // The blocked address of the last report, let through once.
    Q_INVOKABLE void openBlockedAnyway();
    Q_INVOKABLE void openExternally();
    // The bottom action button.
    Q_INVOKABLE void runAction();
    // Whether "Add to Library" should ask first (the page looks like a chapter).
    Q_INVOKABLE bool needsChapterConfirm() const;
    // "Add to Library": busy from the tap on, through the chapter-page question (chapterPageQuestion, answered
    // by answerChapterPage) and the page capture, until the sheet closes (addNovelFinished).
    Q_INVOKABLE void addToLibrary();
    Q_INVOKABLE void answerChapterPage(bool addAnyway);
    // Starts the add-novel sheet's resolve with the page captured for it (the sheet's model).
    Q_INVOKABLE void resolveInSheet(QObject *sheetModel);
    Q_INVOKABLE void addNovelFinished();
    // The links ticked in the picker: one is asked about like a single link, several as a batch.
    Q_INVOKABLE void chooseBookLinks(const QStringList &chosen);
    // One book link confirmed by the user: queued for import, its progress shown (importQueued).
    Q_INVOKABLE void importBook(const QString &url);
    // Several links confirmed: queued one after another in the background.
    Q_INVOKABLE void importBooks(const QStringList &urls);
    // The progress dialog of a queued link closed: "background" or "ended".
    Q_INVOKABLE void importDialogClosed(const QString &taskId, const QString &answer);
    // The action of a notice ("openBlocked", "viewBooks", or a location to open).
    Q_INVOKABLE void runNoticeAction(const QString &actionId);
    // The sources count dialog finished: the browser closes and says how many were added.
    Q_INVOKABLE void sourcesCountShown(int count);
    Q_INVOKABLE void dismissPickNovelHint();
    Q_INVOKABLE void dismissAddFabHint();
    Q_INVOKABLE void bookImportAnswered() { m_importingEpub = false; emit stateChanged(); }
    Q_INVOKABLE QString displayNameFor(const QString &url) const;
    // The screen is closing: the address is saved now and the page parked on a blank document.
    Q_INVOKABLE void close();

    // The page's HTML kept for the add-novel sheet (none when it was too large or could not be read).
    const std::optional<QString> &capturedHtml() const { return m_captured; }
    // The NovelUpdates chapter list captured with the page (NovelUpdates pages only).
    const std::optional<QString> &capturedChapterList() const { return m_capturedChapterList; }
    QString blockedTarget() const { return m_blockedTarget; }
    // Tests shorten the timers.
    void setTimings(int settleMs, int saveMs, int addFabHintMs = kAddFabHintDelayMs);

signals:
    void addressChanged();
    void progressChanged();
    void historyChanged();
    void adBlockChanged();
    void stateChanged();
    void modeChanged();
    void hintsChanged();
    // A short notice; with an action label the view offers it and calls back with `actionId`.
    void notice(const QString &text, const QString &actionLabel, const QString &actionId);
    // Ask before importing one link / several links.
    void confirmBookImport(const QString &url, const QString &name);
    void confirmBooksImport(const QStringList &urls);
    // Several links on the page: let the user pick (chooseBookLinks answers).
    void pickBookLinks(const QStringList &urls);
    // A link is queued: show its progress until importDialogClosed.
    void importQueued(const QString &taskId, const QString &name);
    // Hidden sources revealed: count up to `count`, then sourcesCountShown.
    void sourcesCountReady(int count);
    // The page is captured: open the add-novel sheet and hand its model to resolveInSheet.
    void addNovelReady(const QString &url);
    // The page looks like a single chapter: ask whether to add it anyway.
    void chapterPageQuestion();
    void closeRequested();

private:
    bool onNavigationRequest(const QString &url, bool mainFrame);
    void captureForSheet(const QString &url);
    void onPageStarted(const QString &url);
    void onPageFinished(const QString &url);
    void onProgress(int percent);
    void onUrlChange(const QString &url);
    void setAddressAndUrl(const QString &url);
    void settle();
    void refreshHistory();
    void scanBookLinks();
    void injectAdHide();
    void scheduleSave(const QString &url);
    void saveNow(const QString &url);
    void load(const QString &url);
    void handleBookLink(const QString &url);
    QString enqueueBook(const QString &url);
    QCoro::Task<> landImportedBook(Book book);
    void addAllSources();
    void evaluateHints();
    void askHint(const QString &id, bool *shown);
    void dismissHint(const QString &id, bool *shown);
    void onChannelMessage(const QString &message);
    QCoro::Task<QByteArray> fetchThroughPage(QString url);

    std::unique_ptr<WebViewController> m_controller;
    BrowserRules::Mode m_mode = BrowserRules::Mode::Normal;
    QString m_initialUrl;
    QString m_address;
    QString m_currentUrl;
    double m_progress = 0;
    bool m_loading = false;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    std::optional<QString> m_allowOnceUrl;
    QString m_blockedTarget;
    bool m_adHideInjected = false;
    bool m_addingNovel = false;
    QString m_chapterQuestionUrl; // the page the chapter-page question is about, "" while none is asked
    bool m_addingAllSources = false;
    bool m_addingFavoriteSource = false;
    bool m_importingEpub = false;
    bool m_closed = false;
    int m_fetchesInFlight = 0;
    QStringList m_bookLinks;
    QTimer m_settleTimer;
    QTimer m_saveTimer;
    QTimer m_addFabHintTimer;
    bool m_showPickNovelHint = false;
    bool m_showAddFabHint = false;
    bool m_pickNovelHintEvaluated = false;
    bool m_addFabHintEvaluated = false;
    bool m_addFabHintTimerStarted = false;
    quint64 m_scanGeneration = 0;
    QString m_pendingSave;
    QString m_lastSavedUrl;
    std::optional<QString> m_captured;
    std::optional<QString> m_capturedChapterList;
    QString m_capturedUrl;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

QList<QPair<QString, QUrl>> sourceBrowserScreens();
