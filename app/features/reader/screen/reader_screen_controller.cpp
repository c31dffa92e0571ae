// The screen's state over the reader state: the route's arguments, the chapter value and its changes and the
// lifecycle. Bars and actions, navigation, the book's links and the ads each have a file of their own
// (reader_screen_controller_*.cpp); the reading clock, the surfaces, the sheets and listening are controllers of
// their own (reading_clock/, surfaces/, sheets/, listening/).
#include "features/reader/screen/reader_screen_controller.h"

#include "features/cultivation/seams/cultivation_tracker.h"
#include "shared/components/ui_switches.h"

#include "features/reader/screen/reader_screen_controller_internal.h"

#include "core/ads/ads_frequency_guard.h"
#include "core/ads/ads_manager.h"
#include "core/desktop/desktop_window.h"
#include "core/desktop/screen_services.h"
#include "core/logging/log.h"
#include "core/router/launch_resume.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/storage/cover_storage.h"
#include "shared/utils/novel_utils.h"
#include "core/state/app_scope.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/presentation/reader_data_qml.h"
#include "features/reader/presentation/sheets/reader_settings_sheet_model.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/domain/reader_background.h"
#include "shared/utils/text_utils.h"
#include "core/platform/signal_wait.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/localizations.h"
#include "l10n/gen/keys/wtr.h"
#include "features/byo/data/byo_keep_alive.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

using namespace ReaderScreenRules;
using ReaderScreenControllerInternal::peekStoredChapterText;

namespace ReaderScreenControllerInternal {

QCoro::Task<std::optional<QString>> peekStoredChapterText(std::weak_ptr<ReaderScreenSession> weak, int chapter)
{
    const std::shared_ptr<ReaderScreenSession> session = weak.lock();
    if (!session)
        co_return std::nullopt;
    auto peeking = session->peekChapter(chapter);
    const std::optional<CachedChapter> stored = co_await peeking;
    if (!stored)
        co_return std::nullopt;
    co_return stored->content;
}

} // namespace ReaderScreenControllerInternal

namespace {

QString optionalText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

ReaderScreenController::ReaderScreenController(QObject *parent)
    : QObject(parent), m_bookLinks(new BookLinkScope(this))
{
    m_autoScroll = new ReaderAutoScroll(
        {.clock = [this]() -> Clock & { return clock(); },
         .mounted = [this] { return mounted(); },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .shownText = [this]() -> std::optional<QString> {
             if (!currentState())
                 return std::nullopt;
             return content();
         }},
        this);
    connect(m_autoScroll, &ReaderAutoScroll::runningChanged, this, &ReaderScreenController::syncBusy);
    // The speed falls back to the stored one once a committed pick is written; the stored one reaches the screen a
    // turn later, and the bar and the surface must hear of it then.
    connect(this, &ReaderScreenController::prefsChanged, m_autoScroll, &ReaderAutoScroll::changed);
    m_bars = new ReaderScreenBars({.clock = [this]() -> Clock & { return clock(); },
                                   .mounted = [this] { return mounted(); },
                                   .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
                                   .screenReader = [this] { return m_screenReader; }},
                                  this);
    m_places = new ReaderScreenPlaces({.clock = [this]() -> Clock & { return clock(); },
                                       .mounted = [this] { return mounted(); },
                                       .screenReader = [this] { return m_screenReader; },
                                       .state = [this] { return currentState(); },
                                       .progress = [this] { return m_chapterProgress; },
                                       .session = [this] { return m_session; }},
                                      this);
    m_statusViews = new ReaderScreenStatusViews({.session = [this] { return m_session.get(); },
                                                 .familyKey = [this] { return familyKey(); },
                                                 .routeIndex = [this] { return m_routeIdx; },
                                                 .isBook = [this] { return isBook(); },
                                                 .knownChapterCount = [this] { return m_novelChapterCount; }},
                                                this);
    connect(this, &ReaderScreenController::chapterChanged, m_statusViews, &ReaderScreenStatusViews::changed);
    m_actions = new ReaderScreenActions(
        {.familyKey = [this] { return familyKey(); },
         .isBook = [this] { return isBook(); },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .state = [this] { return currentState(); },
         .status = [this] { return m_session ? m_session->status() : ReaderScreenSession::Status::loading; },
         .progress = [this] { return m_chapterProgress; },
         .showingTranslation = [this] { return showingTranslation(); },
         .screen = [this]() -> QObject * { return this; },
         .openChapters = [this] { m_sheets->openChapters(); },
         .openDisplaySettings = [this] { m_sheets->openDisplaySettings(); },
         .speak = [this] { m_listening->speak(); },
         .openDownloadSheet =
             [this](const ReaderChapterState &s) {
                 // The sheet starts from its own first chapter: the reader hands it no starting point. Until
                 // the novel's row is known the chapter's title names what is downloaded.
                 const QString title = headerInfo(s).second;
                 emit downloadSheetRequested(s.chapterCount, title.isEmpty() ? s.chapterTitle : title);
             }},
        this);
    // What the bar actions can do follows the chapter and the route; which are on the bar follows the
    // preferences.
    connect(this, &ReaderScreenController::argsChanged, m_actions, &ReaderScreenActions::availableChanged);
    connect(this, &ReaderScreenController::prefsChanged, m_actions, &ReaderScreenActions::visibleChanged);
    connect(this, &ReaderScreenController::chapterChanged, m_actions, &ReaderScreenActions::readerActionsChanged);
    connect(this, &ReaderScreenController::argsChanged, m_actions, &ReaderScreenActions::readerActionsChanged);
    m_navigation = new ReaderScreenNavigation(
        {.clock = [this]() -> Clock & { return clock(); },
         .mounted = [this] { return mounted(); },
         .session = [this] { return m_session; },
         .showingTranslation = [this] { return showingTranslation(); },
         .progress = [this] { return m_chapterProgress; },
         .setProgress = [this](double fraction) { setChapterProgressValue(fraction); },
         .remember = [this](ReturnPlace place) { m_places->remember(std::move(place)); },
         .rememberShown = [this] { m_places->rememberShown(); },
         .seeked =
             [this] {
                 if (m_bars->shown())
                     m_bars->scheduleHide();
             }},
        this);
    m_gestures = new ReaderScreenGestures(
        {.state = [this] { return currentState(); },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .screenReader = [this] { return m_screenReader; },
         .openChapter = [this](int idx) { m_session->goToChapter(idx, 0.0); },
         .pointerActivity = [this] { pointerActivity(); },
         .speak = [this] { m_listening->speak(); },
         .toggleToolbars = [this] { m_bars->toggle(); },
         .runAction = [this](const QString &action) { return m_actions->runAction(action); },
         .writeFontSize = [this](double size) { writeFontSize(size); }},
        this);
    m_readingClock = new ReaderScreenReadingClock(
        {.clock = [this]() -> Clock & { return clock(); },
         .started = [this] { return m_started; },
         .mounted = [this] { return mounted(); },
         .backgrounded = [this] { return m_appBackgrounded; },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .familyKey = [this] { return familyKey(); },
         .state = [this] { return currentState(); },
         .shownText = [this] {
             const ReaderChapterState *s = currentState();
             return m_displayed ? m_displayed->displayedContent : s ? s->content : QString();
         },
         .progress = [this] { return m_chapterProgress; }},
        this);
    m_surfaces = new ReaderScreenSurfaces(
        {.session = [this] { return m_session; },
         .state = [this] { return currentState(); },
         .mounted = [this] { return mounted(); },
         .ended = [this] { return m_ended; },
         .familyKey = [this] { return familyKey(); },
         .displayed = [this]() -> const DisplayedTextPipeline::Result * { return m_displayed ? &*m_displayed : nullptr; },
         .rules = [this]() -> const ReaderTextRules & { return m_rules; },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .screen = [this]() -> QObject * { return this; },
         .bookLinks = [this] { return m_bookLinks; },
         .setProgress = [this](double fraction) { setChapterProgressValue(fraction); },
         .setVisibleParagraph =
             [this](int index) {
                 if (index == m_visibleParagraph)
                     return false;
                 m_visibleParagraph = index;
                 emit progressChanged();
                 return true;
             },
         .openChapter = [this](int idx) { m_navigation->goToChapter(idx); },
         .chapterBoundaryPassed = [this] { countChapterBoundary(); },
         .readFromParagraph = [this](int c, int p) { m_listening->readFromSurfaceParagraph(c, p); },
         .editSpeechRule = [this](const QString &pattern) { emit m_listening->speechRuleRequested(pattern); },
         .snack = [this](const QString &text) { emit snackRequested(text); }},
        this);
    connect(this, &ReaderScreenController::chapterChanged, m_surfaces, &ReaderScreenSurfaces::chapterChanged);
    connect(this, &ReaderScreenController::prefsChanged, m_surfaces, &ReaderScreenSurfaces::prefsChanged);
    m_sheets = new ReaderScreenSheets({.mounted = [this] { return mounted(); },
                                       .state = [this] { return currentState(); },
                                       .session = [this] { return m_session; },
                                       .familyKey = [this] { return familyKey(); },
                                       .isBook = [this] { return isBook(); },
                                       .jumpInBook = [this](int section, int offset) { m_navigation->jumpInBook(section, offset); },
                                       .showBars = [this] { m_bars->show(); },
                                       .snack = [this](const QString &text) { emit snackRequested(text); },
                                       .screen = [this]() -> QObject * { return this; }},
                                      this);
    m_listening = new ReaderScreenListening(
        {.clock = [this]() -> Clock & { return clock(); },
         .mounted = [this] { return mounted(); },
         .familyKey = [this] { return familyKey(); },
         .state = [this] { return currentState(); },
         .session = [this] { return m_session; },
         .speech = [this] { return m_speech; },
         .displayed = [this]() -> const std::optional<DisplayedTextPipeline::Result> & { return m_displayed; },
         .prefs = [this]() -> const ReaderPrefs & { return m_prefs; },
         .backgrounded = [this] { return m_appBackgrounded; },
         .header = [this](const ReaderChapterState &state) { return headerInfo(state); },
         .afterFrame = [this](std::function<void()> work) { afterFrame(std::move(work)); },
         .speechChanged = [this] { syncBusy(); },
         .shownParagraph =
             [this] {
                 // The paginated reader knows its sheet; the continuous one reports the paragraph at its top.
                 const std::optional<int> paged =
                     m_prefs.scrollMode == QLatin1String("paginated") ? m_surfaces->pagedShownParagraph() : std::nullopt;
                 return paged.value_or(m_visibleParagraph);
             }},
        this);
    m_bookLinks->onOpen = [this](int chapterIdx, int id) { openScopedBookLink(chapterIdx, id); };
    // A web address in the text opens as a book's outside link whose text shows where it leads; one of the
    // application's own scheme asks first.
    m_bookLinks->onOpenWebLink = [this](const QString &url, bool needsConfirmation) {
        m_sheets->openWebLink(url, needsConfirmation);
    };
    // The bundled faces are registered by the first reader text that draws them.
    prepareReaderFonts();
    connect(this, &ReaderScreenController::chapterChanged, m_readingClock, &ReaderScreenReadingClock::metricChanged);

    connect(this, &ReaderScreenController::progressChanged, m_readingClock, &ReaderScreenReadingClock::metricChanged);
    connect(this, &ReaderScreenController::prefsChanged, this, [this] {
        m_readingClock->loadWordsPerMinute();
        emit m_readingClock->metricChanged();
        emit m_gestures->twoFingerSettingsChanged();
    });
}

namespace {
// The readers started and not yet ended, for `endAll`.
QList<ReaderScreenController *> &openReaders()
{
    static QList<ReaderScreenController *> readers;
    return readers;
}
} // namespace

ReaderScreenController::~ReaderScreenController()
{
    end();
    openReaders().removeAll(this);
}

void ReaderScreenController::endAll()
{
    const QList<ReaderScreenController *> readers = openReaders();
    for (ReaderScreenController *reader : readers) {
        // Quitting is not closing the reader: its session stays stored so the next start can resume it.
        reader->m_keepSession = true;
        reader->end();
    }
}

void ReaderScreenController::setSession(std::shared_ptr<ReaderScreenSession> session)
{
    m_session = std::move(session);
}

void ReaderScreenController::setPrefs(const ReaderPrefs &prefs)
{
    m_prefsFixed = true;
    m_prefs = prefs;
    m_readingClock->configureKeepAwake();
    emit prefsChanged();
    emit m_bars->changed();
}

void ReaderScreenController::setArgs(const QVariantMap &args)
{
    if (m_started)
        return; // the route's arguments are fixed once the screen runs
    m_args = args;
    m_novelKey = optionalText(args.value(QStringLiteral("novelKey")));
    m_bookKey = optionalText(args.value(QStringLiteral("bookKey")));
    // A book opened through the novel route ("book:" and its key where a novel key goes) is read as the book it
    // is: no novel row, no web novel's reload or report.
    if (m_bookKey.isEmpty() && m_novelKey.startsWith(QLatin1String("book:"))) {
        m_bookKey = m_novelKey.mid(5);
        m_novelKey.clear();
    }
    m_routeIdx = args.value(QStringLiteral("index"), 0).toInt();
    const QVariant pct = args.value(QStringLiteral("scrollFraction"));
    m_pct = pct.isValid() && !pct.isNull() ? std::optional<double>(pct.toDouble()) : std::nullopt;
    const QVariant hl = args.value(QStringLiteral("highlightOffset"));
    m_hl = hl.isValid() && !hl.isNull() ? std::optional<int>(hl.toInt()) : std::nullopt;
    m_listen = args.value(QStringLiteral("listen")).toBool();
    emit argsChanged();
}

QString ReaderScreenController::familyKey() const
{
    return m_bookKey.isEmpty() ? m_novelKey : QStringLiteral("book:") + m_bookKey;
}

Clock &ReaderScreenController::clock() const
{
    return m_clock ? *m_clock : AppScope::instance().clock();
}

const ReaderChapterState *ReaderScreenController::currentState() const
{
    if (!m_session || !m_session->state())
        return nullptr;
    return &*m_session->state();
}

QString ReaderScreenController::statusText() const
{
    if (!m_session)
        return QStringLiteral("loading");
    switch (m_session->status()) {
    case ReaderScreenSession::Status::loading:
        return QStringLiteral("loading");
    case ReaderScreenSession::Status::data:
        return QStringLiteral("data");
    case ReaderScreenSession::Status::error:
        break;
    }
    return QStringLiteral("error");
}

bool ReaderScreenController::hasChapter() const
{
    return currentState() != nullptr;
}

int ReaderScreenController::chapterIdx() const
{
    const auto *s = currentState();
    return s ? s->chapterIdx : -1;
}

int ReaderScreenController::chapterCount() const
{
    const auto *s = currentState();
    return s ? s->chapterCount : 0;
}

QString ReaderScreenController::chapterTitle() const
{
    return m_displayed ? m_displayed->viewed.chapterTitle : QString();
}

QString ReaderScreenController::content() const
{
    return m_displayed ? m_displayed->displayedContent : QString();
}

double ReaderScreenController::savedScrollPercent() const
{
    const auto *s = currentState();
    return s ? s->savedScrollPercent : 0;
}

int ReaderScreenController::scrollJumpSerial() const
{
    const auto *s = currentState();
    return s ? s->scrollJumpSerial : 0;
}

QString ReaderScreenController::windowTitle() const
{
    const auto *s = currentState();
    if (!s)
        return QString();
    // The work's title (a novel's from its library row until the state carries one), then the chapter's.
    QStringList parts;
    if (s->bookTitle && !s->bookTitle->trimmed().isEmpty())
        parts << *s->bookTitle;
    else if (!isBook() && m_novelHeader && !m_novelHeader->second.trimmed().isEmpty())
        parts << m_novelHeader->second;
    if (!s->chapterTitle.trimmed().isEmpty())
        parts << s->chapterTitle;
    return parts.join(QStringLiteral(" \u2014 "));
}

QVariantMap ReaderScreenController::colorsMap() const
{
    const ReaderColors c = ReaderTheme::colorsForPrefs(m_prefs);
    return {{QStringLiteral("bg"), c.bg},           {QStringLiteral("text"), c.text},
            {QStringLiteral("textSecondary"), c.textSecondary},
            {QStringLiteral("surface"), c.surface}, {QStringLiteral("divider"), c.divider},
            {QStringLiteral("accent"), c.accent}};
}

QVariantMap ReaderScreenController::sheetColorsMap() const
{
    return ::sheetColorsMap(ReaderTheme::sheetColorsForPrefs(m_prefs));
}

bool ReaderScreenController::darkColors() const
{
    return ReaderTheme::colorsForPrefs(m_prefs).bg.lightnessF() < 0.5;
}

// ---- lifecycle ----

void ReaderScreenController::connectPrefs()
{
    if (m_prefsFixed)
        return;
    ReaderPrefsNotifier &notifier = ReaderPrefsNotifier::instance();
    m_prefs = notifier.state();
    // The views hear of a change on the next turn of the event loop, not inside the notifier's own emission, which
    // reaches the open settings panel too: a change of reading mode rebuilds the surface (see
    // ReaderSurfaceChooser), and building it while the panel's bindings were still being updated crashed inside
    // Qt's QML engine.
    m_prefsConnection = connect(
        &notifier, &ReaderPrefsNotifier::stateChanged, this,
        [this](const ReaderPrefs &p) {
            m_prefs = p;
            m_readingClock->configureKeepAwake();
            emit prefsChanged();
            emit m_bars->changed();
        },
        Qt::QueuedConnection);
    emit prefsChanged();
}

void ReaderScreenController::followSpokenPages()
{
    const bool paginated = !m_ended && m_prefs.scrollMode == QLatin1String("paginated");
    if (!m_speech || paginated == m_pageFollowOn)
        return;
    m_pageFollowOn = paginated;
    m_speech->setPageFollower(paginated);
}

void ReaderScreenController::start()
{
    if (m_started)
        return;
    m_started = true;
    openReaders().append(this);
    connect(this, &ReaderScreenController::prefsChanged, this, &ReaderScreenController::followSpokenPages);
    followSpokenPages();
    const QString key = familyKey();
    if (!m_session) {
        try {
            m_session = std::make_shared<NotifierReaderSession>(ReaderNotifiers::instance().acquire(key, m_routeIdx));
        } catch (const std::exception &e) {
            // No reader state (the database is not open, for one): the screen shows the error view instead.
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("reader unavailable: ") + QString::fromUtf8(e.what()));
            m_session = std::make_shared<FailedReaderSession>(QString::fromUtf8(e.what()), std::max(m_routeIdx, 0));
        }
    }
    if (!m_speech)
        m_speech = &ReaderSpeech::instance();
    if (!m_wakeLock)
        m_wakeLock = &ReaderWakeLock::instance();
    connectPrefs();
    // A screen reader pins the bars, turns without gestures and keeps speed reading away.
    setScreenReader(UiSwitches::instance().screenReader());
    connect(&UiSwitches::instance(), &UiSwitches::changed, this,
            [this] { setScreenReader(UiSwitches::instance().screenReader()); });
    m_readingClock->loadWordsPerMinute();
    loadNovelRow();
    loadBookNav();

    connect(m_session.get(), &ReaderScreenSession::changed, this, &ReaderScreenController::onSessionChanged);
    m_listening->start(m_listen);
    // Automatic translation switched on while a chapter shows: the translation area hears of that chapter now.
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::autoTranslateTurnedOn, this, [this](const QString &key) {
        if (const ReaderChapterState *s = currentState(); s && mounted() && key == familyKey())
            syncAiTranslation(*s);
    });
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::textViewsChanged, this, [this] {
        if (!mounted())
            return;
        refreshDisplayed();
        m_surfaces->applyColumnRules();
        m_listening->syncSpeechPosition();
        emit chapterChanged();
    });

    m_readingClock->startKeepAwake(*m_wakeLock);

    // A chapter that had to fall back from its AI translation to the web version says so once, here.
    m_variantFallbackConnection = connect(&ReaderFetchSignals::instance(), &ReaderFetchSignals::variantFallbackNoticeChanged,
                                          this, &ReaderScreenController::onVariantFallback);
    onVariantFallback();

    m_bars->scheduleHide();
    m_readingClock->startTracking();
    // A full-screen ad between chapters should be at hand when one is due; while one shows, the screen knows.
    AdsManager::instance().preloadInterstitial();
    AdsManager::instance().preloadRewarded();
    m_adShowingConnection = connect(&AdsManager::instance(), &AdsManager::showingFullscreenChanged, this, [this](bool showing) {
        if (!mounted() || showing == m_adShowing)
            return;
        m_adShowing = showing;
        emit adShowingChanged();
    });
    // The command palette and any other caller of the reader's actions reach this screen's while it is open.
    m_unregisterShortcuts = ShortcutDispatcher::instance().registerHandler(
        ShortcutScope::reader, [this](AppShortcut shortcut) { return runShortcut(shortcut); });

    // After the first frame: speech of another novel stops (never this one's), and the reader counts as open.
    afterFrame([this, key] {
        const ReaderSpeechState &s = m_speech->state();
        if (!s.idle() && !s.novelKey.isEmpty() && s.novelKey != key)
            m_speech->stop();
        ReaderScreenHooks::instance().setReaderActive(true);
    });
    if (!key.isEmpty()) {
        auto mark = ReaderSessionStore::markOpen(key);
        Q_UNUSED(mark);
    }
    onSessionChanged();
}

void ReaderScreenController::end()
{
    if (!m_started || m_ended)
        return;
    m_ended = true;
    openReaders().removeAll(this);
    followSpokenPages();
    if (m_unregisterShortcuts && !AppScope::instance().isResetting())
        std::exchange(m_unregisterShortcuts, {})();
    disconnect(m_variantFallbackConnection);
    disconnect(m_adShowingConnection);
    if (m_releaseFetcher && !AppScope::instance().isResetting())
        std::exchange(m_releaseFetcher, {})();
    m_novelRowWatch.reset();
    // The window shows the product's name again.
    if (auto *window = AppScope::instance().find<DesktopWindow>())
        window->setTitle(std::nullopt);
    m_bars->cancelHide();
    m_autoScroll->stop();
    m_readingClock->flushReadingSeconds();
    m_readingClock->stopTracking();
    m_places->stop();
    m_navigation->clearSearchMark();
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    m_listening->stop();
    disconnect(m_prefsConnection);
    m_readingClock->disposeKeepAwake();
    // The time banked on the cultivation stopwatch goes with the reader, unless speech plays on: then it is
    // listening time, credited with the chapter speech finishes.
    CultivationTracker::instance().setReaderActive(false);
    if (m_speech && m_speech->state().status != ReaderSpeechState::Status::playing) {
        const qint64 dropped = CultivationTracker::instance().take();
        Q_UNUSED(dropped);
    }
    const QString key = familyKey();
    if (!AppScope::instance().isResetting())
        emit ReaderScreenHooks::instance().readerEnded(key);
    // A reader that took this one's place (a link or a route to another chapter) keeps the reader open: the
    // window keeps the page's look.
    QTimer::singleShot(0, [] {
        if (!openReaders().isEmpty())
            return;
        if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
            hooks->setReaderActive(false);
    });
    // A reader of the same novel or book that took this one's place (a link to another chapter) is open and
    // has marked the session already: it stays, as it would for any reader still open when the process ends.
    const bool sameFamilyOpen = std::any_of(openReaders().cbegin(), openReaders().cend(),
                                            [&key](const ReaderScreenController *r) { return r->familyKey() == key; });
    if (!key.isEmpty() && !m_keepSession && !sameFamilyOpen) {
        auto clear = ReaderSessionStore::clearIf(key);
        Q_UNUSED(clear);
    }
}

void ReaderScreenController::afterFrame(std::function<void()> work)
{
    QPointer<ReaderScreenController> self(this);
    QTimer::singleShot(0, this, [self, work = std::move(work)] {
        if (self && self->mounted())
            work();
    });
}

void ReaderScreenController::setAppState(const QString &state)
{
    if (!m_started)
        return;
    const bool resumed = state == QLatin1String("resumed");
    m_appBackgrounded = !resumed;
    const ReaderSpeechState *speech = m_speech ? &m_speech->state() : nullptr;
    const bool ours = speech && !speech->idle() && speech->novelKey == familyKey();
    // Where this work's speech was when the app went away: coming back to speech that moved on, the surfaces
    // follow the spoken paragraph again (they followed nothing while hidden).
    if ((state == QLatin1String("hidden") || state == QLatin1String("paused")) && !m_awayPlaceNoted) {
        m_awayPlaceNoted = true;
        m_speechPlaceAtLeave = ours ? std::optional(std::pair{speech->chapterIdx, speech->paragraphIdx}) : std::nullopt;
    }
    if (resumed && m_awayPlaceNoted) {
        m_awayPlaceNoted = false;
        if (ours && speech->playingOrPreparing()
            && m_speechPlaceAtLeave != std::optional(std::pair{speech->chapterIdx, speech->paragraphIdx}))
            m_listening->speechPosition()->raiseRecenter();
        m_speechPlaceAtLeave.reset();
    }
    if (resumed) {
        m_readingClock->touch();
        m_readingClock->startTracking();
        CultivationTracker::instance().setReaderActive(true);
        // A full-screen ad on screen, or one that has just closed, is no moment to offer the server's place.
        if (!FullscreenAdGate::instance().isActiveOrRecentlyDismissed())
            m_places->checkRemote();
        emit ReaderScreenHooks::instance().readerBackInFront(familyKey());
        return;
    }
    // The brightness the reader's gesture set is given back whenever the application leaves the front.
    auto giveBack = ReaderBrightness::instance().reset();
    Q_UNUSED(giveBack);
    m_readingClock->flushReadingSeconds();
    m_readingClock->stopTracking();
    // Away from the screen only listening keeps the cultivation stopwatch running; what it banks meanwhile is
    // credited with the chapter speech finishes.
    CultivationTracker::instance().setReaderActive(false);
    if ((state == QLatin1String("paused") || state == QLatin1String("hidden")) && mounted() && m_session)
        m_session->flushProgress();
}

// ---- the chapter value ----

void ReaderScreenController::onSessionChanged()
{
    if (!m_session || m_ended)
        return;
    const ReaderScreenSession::Status status = m_session->status();
    const ReaderChapterState *s = currentState();
    const std::optional<int> idx = s ? std::optional<int>(s->chapterIdx) : std::nullopt;

    // A new chapter starts at its top.
    if (s && idx != m_prevIdx) {
        m_visibleParagraph = 0;
        setChapterProgressValue(0);
        m_surfaces->askPlace();
    }

    // Speech follows the chapter: into the one its own Previous or Next opened, or a newly loaded one; and
    // listening asked for by the route starts.
    const bool newlyLoaded = s && m_prevKnown && m_prevIdx != idx && m_prevStatus == ReaderScreenSession::Status::loading;
    const bool firstLoad = s && !m_hadChapter && m_routeIdx >= 0 && m_routeIdx == s->chapterIdx;
    m_listening->followChapter(s, status, newlyLoaded, firstLoad);

    if (s) {
        m_hadChapter = true;
        m_surfaces->keepHighlights(s->chapterIdx, s->highlights);
    }

    // Chapters read towards the full-screen ad's pacing: a move to a later chapter, unless seamless scrolling
    // made it (the continuous reader's boundary counted that one already).
    if (s && m_prevIdx && idx != m_prevIdx) {
        m_adsDisabled = adsDisabledForUser();
        if (*idx > *m_prevIdx && !m_session->takeSeamlessAdvance())
            countChapterBoundary();
    }

    // A failure brings the bars back and keeps them.
    if (status == ReaderScreenSession::Status::error && !m_bars->visible()) {
        m_bars->cancelHide();
        m_bars->setVisible(true);
    }

    // The route's place, once, on the first chapter state.
    if ((m_pct || m_hl) && s && !m_initialJumpScheduled) {
        m_initialJumpScheduled = true;
        const int shownIdx = s->chapterIdx;
        afterFrame([this, shownIdx] {
            if (!m_hl) {
                if (shownIdx == m_routeIdx)
                    m_session->jumpToScrollPercent(*m_pct);
                else
                    m_session->goToChapter(m_routeIdx, *m_pct);
            } else {
                // Opened at the search's selected hit: the hit is marked as it is when picked in the reader.
                ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
                if (hooks.selectedSearchHitEnd)
                    if (const std::optional<int> end = hooks.selectedSearchHitEnd(familyKey(), m_routeIdx, *m_hl))
                        m_navigation->markSearchHit(m_routeIdx, *m_hl, *end);
                m_session->jumpToHighlight(m_routeIdx, *m_hl, false);
            }
        });
    }
    // The server's position, once on opening (not when the route names a place).
    if (!m_pct && !m_hl && s && !m_remoteCheckOnOpenDone) {
        m_remoteCheckOnOpenDone = true;
        afterFrame([this] { m_places->checkRemote(); });
    }

    syncWindowTitle();
    // The welcome-back card of a chapter resumed after a day or more, once it is on screen.
    if (s && status == ReaderScreenSession::Status::data && s->showRecap) {
        afterFrame([this] {
            const ReaderChapterState *shown = currentState();
            if (shown && m_session->status() == ReaderScreenSession::Status::data)
                m_sheets->offerLastTime(*shown, m_prefs.scrollMode == QLatin1String("paginated"));
        });
    }
    // The reload offer, for a chapter shown anew or with a changed text; the translation area hears of it too.
    if (s && (idx != m_prevIdx || !m_prevContent || *m_prevContent != s->content)) {
        m_sheets->offerFlatReload(*s);
        syncAiTranslation(*s);
    }
    if (s)
        afterFrame([this] { m_listening->syncChapterNavigators(); });

    m_prevKnown = true;
    m_prevStatus = status;
    m_prevIdx = idx;
    m_prevContent = s ? std::optional<QString>(s->content) : std::nullopt;
    refreshDisplayed();
    m_listening->syncSpeechPosition();
    m_listening->refreshCoverAddress();
    emit chapterChanged();
}

void ReaderScreenController::syncAiTranslation(const ReaderChapterState &state)
{
    emit ReaderScreenHooks::instance().chapterShown(familyKey(), state.chapterIdx, state.chapterCount, state.content,
                                                    [session = std::weak_ptr<ReaderScreenSession>(m_session)](int chapter) {
                                                        return peekStoredChapterText(session, chapter);
                                                    });
}

// ---- the novel's row ----

std::pair<QString, QString> ReaderScreenController::headerInfo(const ReaderChapterState &state) const
{
    if (!isBook())
        return m_novelHeader.value_or(std::pair<QString, QString>{});
    const QString cover = state.coverUri.value_or(QString());
    const QString title = state.bookTitle && !state.bookTitle->isEmpty() ? *state.bookTitle : state.chapterTitle;
    return {cover, title};
}

void ReaderScreenController::setNovelRow(const NovelLocal &row)
{
    CoverStorageAccess storage;
    storage.novelCoversReady = [] { return NovelCoverStorage::hasRoot(); };
    storage.novelCoverPathFor = [](const QString &fileName) { return NovelCoverStorage::pathFor(fileName); };
    storage.novelCoverExistsAt = [](const QString &path) { return NovelCoverStorage::existsAt(path); };
    m_novelHeader = std::pair{ttsCoverUriForRow(row, storage).value_or(QString()), NovelDisplay::displayTitle(row)};
    if (m_novelChapterCount != int(row.chapterCount)) {
        m_novelChapterCount = int(row.chapterCount);
        emit m_statusViews->changed();
    }
    m_listening->refreshCoverAddress();
    // Speech of this novel already reading shows the row's cover and title in the media controls and the
    // listening bar (a new cover or title reaches them; one that did not change changes nothing there).
    if (m_speech) {
        const ReaderSpeechState &speech = m_speech->state();
        if (!speech.idle() && speech.novelKey == familyKey())
            m_speech->updateNowPlayingMetadata(m_novelHeader->first, m_novelHeader->second);
    }
    setDirectionSample((row.title + QLatin1Char('\n') + row.synopsis).trimmed());
    // A novel fetched through the hidden browser keeps that browser between chapters while it is read, so the
    // next chapter does not start it (and its site's challenge) again.
    followFetcherKeepAlive(row.isByoHtml);
    syncWindowTitle();
}

void ReaderScreenController::onVariantFallback()
{
    ReaderFetchSignals &signals_ = ReaderFetchSignals::instance();
    if (!signals_.variantFallbackNotice())
        return;
    signals_.setVariantFallbackNotice(QVariant());
    if (mounted())
        emit snackRequested(L10n::wtrLabChapterLockedFellBack());
}

void ReaderScreenController::loadNovelRow()
{
    if (isBook() || m_novelKey.isEmpty() || !DatabaseService::instance().isOpen())
        return;
    // Watched, not read once: a rename or a new cover reaches the title and speech, and a novel switched to or
    // from client-side fetching takes or lets go of the hidden browser while it is read.
    m_novelRowWatch = DatabaseService::instance().db().watchNovelByKey(m_novelKey, this);
    connect(m_novelRowWatch.get(), &QueryWatcherBase::updated, this, [this] {
        if (!mounted() || !m_novelRowWatch)
            return;
        if (const std::optional<NovelLocal> &row = m_novelRowWatch->value())
            setNovelRow(*row);
        else
            followFetcherKeepAlive(false);
    });
    connect(m_novelRowWatch.get(), &QueryWatcherBase::failed, this, [](const QString &error) {
        logLine(QStringLiteral("ReaderScreen"), QStringLiteral("novel row unavailable: ") + error);
    });
}

void ReaderScreenController::followFetcherKeepAlive(bool clientFetched)
{
    if (clientFetched && !m_releaseFetcher && mounted())
        m_releaseFetcher = ByoWebviewKeepAlive::instance().acquire(QStringLiteral("reader:") + familyKey());
    else if (!clientFetched && m_releaseFetcher)
        std::exchange(m_releaseFetcher, {})();
}

void ReaderScreenController::syncWindowTitle()
{
    if (currentState())
        if (auto *window = AppScope::instance().find<DesktopWindow>())
            window->setTitle(windowTitle());
}
