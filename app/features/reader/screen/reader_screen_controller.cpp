#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/screen/bars/reader_bar_rules.h"

#include "core/logging/log.h"
#include "core/deep_links/deep_link_service.h"
#include "core/platform/signal_wait.h"
#include "core/router/app_router.h"
#include "core/router/launch_resume.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "core/storage/cover_storage.h"
#include "shared/utils/novel_utils.h"
#include "core/state/app_scope.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "core/state/novel_key.h"
#include "features/reader/data/downloaded_chapter_source.h"
#include "features/reader/domain/reader_actions.h"
#include "features/reader/domain/reader_background.h"
#include "features/reader/screen/reader_wpm.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/continuous/scroll_rules.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "features/reader/domain/tts_progress_owner.h"
#include "features/reader/layout/paragraph_slice.h"
#include "features/tts/domain/word_timing.h"
#include "shared/utils/text_utils.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/gen/keys/settings.h"
#include "l10n/gen/keys/tts.h"

#include <QDesktopServices>
#include <QQuickWindow>
#include <QTouchEvent>
#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>

using namespace ReaderScreenRules;

namespace {

// The stored text of a chapter of an open session, none when it is not stored or the screen is gone.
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

constexpr double kSwipeEdgeGuard = 36;
constexpr double kSwipeStart = 8;
constexpr double kSwipeDominance = 1.4;
constexpr double kSwipeCommit = 72;
constexpr double kSwipeFlingSpeed = 600;
constexpr double kSwipeFlingMin = 36;
constexpr double kTogetherMs = 200;

QString optionalText(const QVariant &v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// The reader scope's default chords; the desktop catalogue's bindings take over once it exists.
std::optional<QString> readerShortcutFor(int key, int modifiers)
{
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool alt = modifiers & (Qt::AltModifier | Qt::MetaModifier);
    if (alt)
        return std::nullopt;
    if (ctrl) {
        switch (key) {
        case Qt::Key_Right:
        case Qt::Key_BracketRight:
            return shift ? std::nullopt : std::optional<QString>(QStringLiteral("nextChapter"));
        case Qt::Key_Left:
        case Qt::Key_BracketLeft:
            return shift ? std::nullopt : std::optional<QString>(QStringLiteral("previousChapter"));
        case Qt::Key_F:
            return shift ? std::nullopt : std::optional<QString>(QStringLiteral("findInBook"));
        case Qt::Key_G:
            return shift ? std::nullopt : std::optional<QString>(QStringLiteral("goToChapter"));
        case Qt::Key_C:
            return shift ? std::optional<QString>(QStringLiteral("contents")) : std::nullopt;
        case Qt::Key_D:
            return shift ? std::optional<QString>(QStringLiteral("displayOptions")) : std::nullopt;
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return QStringLiteral("fontBigger");
        case Qt::Key_Minus:
            return shift ? std::nullopt : std::optional<QString>(QStringLiteral("fontSmaller"));
        default:
            return std::nullopt;
        }
    }
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_PageDown:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("pageForward"));
    case Qt::Key_Space:
        return shift ? QStringLiteral("pageBack") : QStringLiteral("pageForward");
    case Qt::Key_Left:
    case Qt::Key_PageUp:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("pageBack"));
    case Qt::Key_Down:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("stepForward"));
    case Qt::Key_Up:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("stepBack"));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("toggleToolbars"));
    case Qt::Key_Escape:
        return QStringLiteral("dismiss");
    case Qt::Key_P:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("toggleTts"));
    case Qt::Key_R:
        return shift ? std::nullopt : std::optional<QString>(QStringLiteral("speedRead"));
    default:
        return std::nullopt;
    }
}

bool repeats(const QString &action)
{
    static const QStringList repeating{QStringLiteral("pageForward"), QStringLiteral("pageBack"),
                                       QStringLiteral("stepForward"), QStringLiteral("stepBack"),
                                       QStringLiteral("fontBigger"), QStringLiteral("fontSmaller")};
    return repeating.contains(action);
}

} // namespace

ReaderScreenController::ReaderScreenController(QObject *parent)
    : QObject(parent), m_speechPosition(new SpeechPosition(this)), m_curlHandoff(new ChapterCurlHandoff(this))
{
    connect(&ReaderFetchSignals::instance(), &ReaderFetchSignals::byoPhaseChanged, this,
            &ReaderScreenController::byoPhaseChanged);
    connect(this, &ReaderScreenController::chapterChanged, this, &ReaderScreenController::metricChanged);
    // What the bar actions can do follows the chapter, the route and the handlers other areas install.
    connect(this, &ReaderScreenController::chapterChanged, this, &ReaderScreenController::readerActionsChanged);
    connect(this, &ReaderScreenController::argsChanged, this, &ReaderScreenController::readerActionsChanged);
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::actionsChanged, this,
            &ReaderScreenController::readerActionsChanged);

    connect(this, &ReaderScreenController::progressChanged, this, &ReaderScreenController::metricChanged);
    connect(this, &ReaderScreenController::prefsChanged, this, [this] {
        maybeLoadWpm();
        emit metricChanged();
        emit twoFingerSettingsChanged();
    });
}

QString ReaderScreenController::byoPhase() const
{
    return ReaderFetchSignals::instance().byoPhase();
}

QString ReaderScreenController::loadingStatusText(int step) const
{
    return ReaderScreenRules::loadingStatusText(byoPhase(), step);
}

QString ReaderScreenController::loadingSwitchKey(int step) const
{
    return ReaderScreenRules::loadingSwitchKey(byoPhase(), step);
}

void ReaderScreenController::leave()
{
    AppRouter::instance().popOrGoHome();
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
    for (ReaderScreenController *reader : readers)
        reader->end();
}

void ReaderScreenController::setSession(std::shared_ptr<ReaderScreenSession> session)
{
    m_session = std::move(session);
}

void ReaderScreenController::setPrefs(const ReaderPrefs &prefs)
{
    m_prefsFixed = true;
    m_prefs = prefs;
    if (m_keepAwake)
        m_keepAwake->configure(m_prefs.keepScreenOnMinutes);
    emit prefsChanged();
    emit barsChanged();
}

void ReaderScreenController::setArgs(const QVariantMap &args)
{
    if (m_started)
        return; // the route's arguments are fixed once the screen runs
    m_args = args;
    m_novelKey = optionalText(args.value(QStringLiteral("novelKey")));
    m_bookKey = optionalText(args.value(QStringLiteral("bookKey")));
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
    QStringList parts;
    if (s->bookTitle && !s->bookTitle->isEmpty())
        parts << *s->bookTitle;
    if (!s->chapterTitle.isEmpty())
        parts << s->chapterTitle;
    return parts.join(QStringLiteral(" \u2014 "));
}

int ReaderScreenController::errorChapterIdx() const
{
    // The failing chapter when the reader state names it: after navigation the route's index is stale.
    if (m_session && m_session->errorChapterIdx() >= 0)
        return m_session->errorChapterIdx();
    return std::max(m_routeIdx, 0);
}

QVariantMap ReaderScreenController::errorView() const
{
    QVariantMap m;
    if (!m_session || m_session->status() != ReaderScreenSession::Status::error)
        return m;
    const int idx = errorChapterIdx();
    const std::optional<ChapterParseException> parse = m_session->parseFailure();
    const ErrorViewTexts t = errorViewTexts(m_session->errorText(), parse ? &*parse : nullptr, idx);
    m.insert(QStringLiteral("chapterIdx"), idx);
    m.insert(QStringLiteral("headline"), t.headline);
    m.insert(QStringLiteral("message"), t.message);
    m.insert(QStringLiteral("serviceMessage"), t.serviceMessage);
    m.insert(QStringLiteral("parseFailure"), t.parseFailure);
    m.insert(QStringLiteral("openOriginal"), t.openOriginal);
    m.insert(QStringLiteral("chapterUrl"), parse ? parse->chapterUrl : QString());
    m.insert(QStringLiteral("retryAnyway"), t.retryAnyway);
    m.insert(QStringLiteral("cachedNote"), t.cachedNote);
    m.insert(QStringLiteral("previousEnabled"), idx >= 1);
    const auto *s = currentState();
    const int known = isBook() ? 0 : (s ? s->chapterCount : 0);
    m.insert(QStringLiteral("skipEnabled"), errorSkipAheadEnabled(idx, known));
    return m;
}

QVariantMap ReaderScreenController::errorReportContext() const
{
    if (!m_session)
        return {};
    const int idx = errorChapterIdx();
    const std::optional<ChapterParseException> parse = m_session->parseFailure();
    const ErrorViewTexts t = errorViewTexts(m_session->errorText(), parse ? &*parse : nullptr, idx);
    return ReaderScreenRules::errorReportContext(familyKey(), idx, t.message, parse ? &*parse : nullptr);
}

QVariantMap ReaderScreenController::colorsMap() const
{
    const ReaderColors c = ReaderTheme::colorsForPrefs(m_prefs);
    return {{QStringLiteral("bg"), c.bg},           {QStringLiteral("text"), c.text},
            {QStringLiteral("textSecondary"), c.textSecondary},
            {QStringLiteral("surface"), c.surface}, {QStringLiteral("divider"), c.divider},
            {QStringLiteral("accent"), c.accent}};
}

QVariantMap ReaderScreenController::typography() const
{
    return {{QStringLiteral("fontSize"), m_prefs.fontSize},
            {QStringLiteral("lineHeight"), ReaderTheme::lineHeightValueFor(m_prefs.lineHeight)},
            {QStringLiteral("margin"), ReaderTheme::marginValueFor(m_prefs.margin)},
            {QStringLiteral("paragraphSpacing"), ReaderTheme::paragraphSpacingFor(m_prefs.paragraphSpacing)}};
}

bool ReaderScreenController::darkColors() const
{
    return ReaderTheme::colorsForPrefs(m_prefs).bg.lightnessF() < 0.5;
}

bool ReaderScreenController::barsPinned() const
{
    return m_prefs.pinToolbarWithScreenReader && m_screenReader;
}

double ReaderScreenController::topBarY() const
{
    return barsShown() ? 0 : kTopBarHiddenY;
}

double ReaderScreenController::bottomBarY() const
{
    return barsShown() ? 0 : kBottomBarHiddenY;
}

void ReaderScreenController::setScreenReader(bool on)
{
    if (on == m_screenReader)
        return;
    m_screenReader = on;
    emit barsChanged();
    emit twoFingerSettingsChanged();
}

QString ReaderScreenController::returnChipText() const
{
    if (m_returnPlaces.isEmpty())
        return QString();
    const ReturnPlace &p = m_returnPlaces.constLast();
    const QString title = p.title.trimmed().isEmpty() ? L10n::libraryChapterNumber(qint64(p.chapterIdx) + 1) : p.title;
    return L10n::readerLinkBack(title);
}

QString ReaderScreenController::remoteChipText() const
{
    if (!m_remotePlace)
        return QString();
    const QString title = m_remotePlaceTitle.isEmpty() ? L10n::libraryChapterNumber(qint64(m_remotePlace->index) + 1)
                                                       : m_remotePlaceTitle;
    return L10n::readerRemoteProgressContinue(title);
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
            if (m_keepAwake)
                m_keepAwake->configure(m_prefs.keepScreenOnMinutes);
            emit prefsChanged();
            emit barsChanged();
        },
        Qt::QueuedConnection);
    emit prefsChanged();
}

void ReaderScreenController::start()
{
    if (m_started)
        return;
    m_started = true;
    openReaders().append(this);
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
    maybeLoadWpm();
    loadNovelRow();
    m_autoListenPending = m_listen;

    connect(m_session.get(), &ReaderScreenSession::changed, this, &ReaderScreenController::onSessionChanged);
    connect(m_speech, &ReaderSpeech::stateChanged, this, &ReaderScreenController::onSpeechChanged);
    syncSpeechPosition();
    connect(&ReaderScreenHooks::instance(), &ReaderScreenHooks::textViewsChanged, this, [this] {
        if (!mounted())
            return;
        refreshDisplayed();
        applyColumnRules();
        syncSpeechPosition();
        emit chapterChanged();
    });

    m_keepAwake = std::make_unique<ReaderKeepAwake>(*m_wakeLock, clock());
    m_keepAwake->configure(m_prefs.keepScreenOnMinutes);
    m_keepAwake->touch();
    emit keepAwakeChanged();

    scheduleHide();
    startReadingTracking();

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
    m_hideBars.cancel();
    m_autoListen.cancel();
    m_sleepTicker.cancel();
    flushReadingSeconds();
    stopReadingTracking();
    m_returnChip.cancel();
    m_remoteChip.cancel();
    clearSearchMark();
    if (m_session)
        disconnect(m_session.get(), nullptr, this, nullptr);
    if (m_speech) {
        disconnect(m_speech, nullptr, this, nullptr);
        m_speech->previousChapter = {};
        m_speech->nextChapter = {};
        m_speech->chapterText = {};
    }
    disconnect(m_prefsConnection);
    if (m_keepAwake)
        m_keepAwake->dispose();
    const QString key = familyKey();
    QTimer::singleShot(0, [] {
        if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
            hooks->setReaderActive(false);
    });
    if (!key.isEmpty()) {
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
    if (resumed) {
        if (m_keepAwake)
            m_keepAwake->touch();
        startReadingTracking();
        checkRemoteProgress();
        return;
    }
    flushReadingSeconds();
    stopReadingTracking();
    if ((state == QLatin1String("paused") || state == QLatin1String("hidden")) && mounted() && m_session)
        m_session->flushProgress();
}

// ---- reading time ----

qint64 ReaderScreenController::stopwatchMs() const
{
    return m_stopwatchRunning ? clock().monotonicMs() - m_stopwatchStartMs : 0;
}

void ReaderScreenController::startReadingTracking()
{
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        hooks->reportReadingActivity(familyKey(), true);
    if (!m_stopwatchRunning) {
        m_stopwatchRunning = true;
        m_stopwatchStartMs = clock().monotonicMs();
    }
    if (!m_flushTimer.isActive())
        armFlushTimer();
}

void ReaderScreenController::stopReadingTracking()
{
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>())
        hooks->reportReadingActivity(familyKey(), false);
    m_stopwatchRunning = false;
    m_flushTimer.cancel();
}

void ReaderScreenController::armFlushTimer()
{
    m_flushTimer.start(clock(), std::chrono::milliseconds(kReadingFlushMs), [this] {
        flushReadingSeconds();
        if (mounted() && !m_appBackgrounded)
            armFlushTimer();
    });
}

void ReaderScreenController::flushReadingSeconds()
{
    if (!m_stopwatchRunning)
        return;
    const qint64 seconds = stopwatchMs() / 1000;
    if (seconds == 0)
        return; // the fraction carries into the next flush
    m_stopwatchStartMs = clock().monotonicMs();
    if (auto *hooks = AppScope::instance().find<ReaderScreenHooks>(); hooks && hooks->readingSecondsSink)
        hooks->readingSecondsSink(int(seconds));
    emit readingSecondsFlushed(int(seconds));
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
    }

    // Speech follows a newly loaded chapter, or the reader returns to the chapter being read aloud.
    if (s && m_prevKnown && m_prevIdx != idx && m_prevStatus == ReaderScreenSession::Status::loading && m_speech) {
        const bool firstLoad = !m_hadChapter && m_routeIdx >= 0 && m_routeIdx == s->chapterIdx;
        const ReaderSpeechState speech = m_speech->state();
        const QString key = familyKey();
        if (!speech.idle() && speech.novelKey == key && speech.chapterIdx != s->chapterIdx) {
            if (speech.playingOrPreparing() && (s->explicitNav || firstLoad)) {
                m_speech->startChapter(speechRequest(*s, s->content, s->chapterTitle));
            } else if (speech.playingOrPreparing()) {
                logLine(QStringLiteral("ReaderScreen"),
                        QStringLiteral("reader rebuilt at chapter %1 while TTS reads %2 \u2014 leaving playback alone")
                            .arg(s->chapterIdx)
                            .arg(speech.chapterIdx));
                const int speechChapter = speech.chapterIdx;
                afterFrame([this, speechChapter, key] {
                    const ReaderSpeechState now = m_speech->state();
                    const ReaderChapterState *cur = currentState();
                    if (now.playingOrPreparing() && now.novelKey == key && now.chapterIdx == speechChapter
                        && (!cur || cur->chapterIdx != speechChapter))
                        m_session->goToChapter(speechChapter);
                });
            } else {
                logLine(QStringLiteral("ReaderScreen"),
                        QStringLiteral("reader at chapter %1, paused TTS on %2 \u2014 leaving both alone")
                            .arg(s->chapterIdx)
                            .arg(speech.chapterIdx));
            }
        }
    }

    // Listening asked for by the route starts 600 ms after the first chapter is shown.
    if (m_autoListenPending && s) {
        m_autoListenPending = false;
        m_autoListen.start(clock(), std::chrono::milliseconds(kAutoListenMs), [this] {
            if (!mounted())
                return;
            const ReaderSpeechState &speech = m_speech->state();
            if (speech.status == ReaderSpeechState::Status::playing && speech.novelKey == familyKey())
                return;
            speak();
        });
    }

    if (s) {
        m_hadChapter = true;
        m_blockHighlights.insert(s->chapterIdx, s->highlights);
    }

    // A failure brings the bars back and keeps them.
    if (status == ReaderScreenSession::Status::error && !m_barsVisible) {
        m_hideBars.cancel();
        setBarsVisible(true);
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
                m_session->jumpToHighlight(m_routeIdx, *m_hl, false);
            }
        });
    }
    // The server's position, once on opening (not when the route names a place).
    if (!m_pct && !m_hl && s && !m_remoteCheckOnOpenDone) {
        m_remoteCheckOnOpenDone = true;
        afterFrame([this] { checkRemoteProgress(); });
    }

    // The reload offer, for a chapter shown anew or with a changed text; the translation area hears of it too.
    if (s && (idx != m_prevIdx || !m_prevContent || *m_prevContent != s->content)) {
        offerFlatReload(*s);
        if (const auto &shown = ReaderScreenHooks::instance().chapterShown)
            shown(familyKey(), s->chapterIdx, s->chapterCount, s->content,
                  [session = std::weak_ptr<ReaderScreenSession>(m_session)](int chapter) {
                      return peekStoredChapterText(session, chapter);
                  });
    }
    if (s)
        afterFrame([this] { syncChapterNavigators(); });

    m_prevKnown = true;
    m_prevStatus = status;
    m_prevIdx = idx;
    m_prevContent = s ? std::optional<QString>(s->content) : std::nullopt;
    refreshDisplayed();
    syncSpeechPosition();
    emit chapterChanged();
}

void ReaderScreenController::onSpeechChanged(const ReaderSpeechState &previous, const ReaderSpeechState &next)
{
    if (!mounted())
        return;
    // Speech of this novel keeps the screen awake for as long as it plays.
    syncBusy();
    syncSpeechPosition();
    // The speech side's notices, each once when it appears or changes.
    if (!next.heavyVoiceNotice.isEmpty() && next.heavyVoiceNotice != previous.heavyVoiceNotice)
        emit heavyVoiceNoticeShown(L10n::ttsHeavyVoiceNotice(next.heavyVoiceNotice));
    if (!next.languageNotice.isEmpty() && next.languageNotice != previous.languageNotice)
        emit languageNoticeShown(L10n::ttsLanguageNoVoice(m_speech->displayNameOf(next.languageNotice)),
                                 L10n::ttsLanguageNoVoiceAction(), next.languageNotice);
    if (next.idle() || next.novelKey != familyKey())
        return;
    if (previous.chapterIdx == next.chapterIdx && !previous.idle())
        return;
    // Speech went on to the next chapter: the one it finished counts as listened.
    if (!previous.idle() && previous.novelKey == next.novelKey && next.chapterIdx == previous.chapterIdx + 1)
        m_session->noteChapterListened(previous.chapterIdx);
    const ReaderChapterState *s = currentState();
    // The continuous reader follows speech by itself, except under a translation view (it appends nothing).
    if (s && s->chapterIdx != next.chapterIdx
        && (m_prefs.scrollMode == QLatin1String("paginated") || showingTranslation()))
        m_session->goToChapter(next.chapterIdx);
}

// ---- bars, hover, keys ----

void ReaderScreenController::setBarsVisible(bool visible)
{
    if (visible == m_barsVisible)
        return;
    m_barsVisible = visible;
    emit barsChanged();
}

void ReaderScreenController::scheduleHide()
{
    m_hideBars.cancel();
    if (barsPinned())
        return;
    if (m_editingActions)
        return;
    m_hideBars.start(clock(), std::chrono::milliseconds(kHideBarsMs), [this] {
        if (mounted() && !m_editingActions)
            setBarsVisible(false);
    });
}

void ReaderScreenController::toggleToolbars()
{
    setBarsVisible(!m_barsVisible);
    if (m_barsVisible)
        scheduleHide();
}

void ReaderScreenController::showToolbars()
{
    setBarsVisible(true);
    scheduleHide();
}

void ReaderScreenController::onHover(double y, double height)
{
    if (height <= 0 || !inHoverZone(y, height))
        return;
    if (barsShown())
        scheduleHide();
    else
        showToolbars();
}

void ReaderScreenController::setEditingActions(bool editing)
{
    if (editing == m_editingActions)
        return;
    m_editingActions = editing;
    if (editing) {
        m_hideBars.cancel();
        setBarsVisible(true);
    } else if (barsShown()) {
        scheduleHide();
    }
}

void ReaderScreenController::setBarDragging(bool dragging)
{
    if (dragging)
        m_hideBars.cancel();
    else
        scheduleHide();
}

void ReaderScreenController::pointerActivity()
{
    if (m_keepAwake && mounted())
        m_keepAwake->touch();
}

bool ReaderScreenController::handleKey(int key, int modifiers, bool autoRepeat, bool inTextField)
{
    if (inTextField)
        return false;
    const std::optional<QString> action = readerShortcutFor(key, modifiers);
    if (!action)
        return false;
    if (autoRepeat && !repeats(*action))
        return true;
    runShortcut(*action);
    return true;
}

bool ReaderScreenController::runShortcut(const QString &action)
{
    if (!mounted())
        return false;
    const ReaderChapterState *s = currentState();
    const bool loaded = s && m_session->status() == ReaderScreenSession::Status::data;
    if (action == QLatin1String("pageForward")) {
        emit navCommand(QStringLiteral("forward"));
    } else if (action == QLatin1String("pageBack")) {
        emit navCommand(QStringLiteral("back"));
    } else if (action == QLatin1String("stepForward")) {
        emit navCommand(QStringLiteral("stepForward"));
    } else if (action == QLatin1String("stepBack")) {
        emit navCommand(QStringLiteral("stepBack"));
    } else if (action == QLatin1String("nextChapter")) {
        goToAdjacentChapter(true);
    } else if (action == QLatin1String("previousChapter")) {
        goToAdjacentChapter(false);
    } else if (action == QLatin1String("findInBook")) {
        return runReaderAction(QStringLiteral("search"));
    } else if (action == QLatin1String("goToChapter")) {
        if (!loaded)
            return false;
        emit goToChapterDialogRequested(s->chapterIdx + 1, s->chapterCount);
    } else if (action == QLatin1String("contents")) {
        if (!s)
            return false;
        openChapters();
    } else if (action == QLatin1String("displayOptions")) {
        if (!s)
            return false;
        openDisplaySettings();
    } else if (action == QLatin1String("fontBigger")) {
        applyFontStep(1);
    } else if (action == QLatin1String("fontSmaller")) {
        applyFontStep(-1);
    } else if (action == QLatin1String("toggleToolbars")) {
        toggleToolbars();
    } else if (action == QLatin1String("dismiss")) {
        if (m_barsVisible)
            setBarsVisible(false);
        else
            emit leaveRequested();
    } else if (action == QLatin1String("toggleTts")) {
        speak();
    } else if (action == QLatin1String("speedRead")) {
        return runReaderAction(QStringLiteral("rsvp"));
    } else {
        return false;
    }
    return true;
}

void ReaderScreenController::applyFontStep(int delta)
{
    writeFontSize(stepFontSize(m_prefs.fontSize, delta));
}

void ReaderScreenController::writeFontSize(double next)
{
    if (fontSizeWriter) {
        fontSizeWriter(next);
        return;
    }
    auto write = ReaderPrefsNotifier::instance().updatePrefs(
        [next](const ReaderPrefs &p) { return p.copyWith({.fontSize = next}); });
    Q_UNUSED(write);
}

// ---- navigation ----

void ReaderScreenController::goToChapter(int idx)
{
    const ReaderChapterState *s = currentState();
    if (!m_session || idx < 0 || (s && s->chapterCount > 0 && idx >= s->chapterCount))
        return;
    m_session->goToChapter(idx);
}

void ReaderScreenController::goToAdjacentChapter(bool next)
{
    const ReaderChapterState *s = currentState();
    if (!s || m_session->status() != ReaderScreenSession::Status::data)
        return;
    if (next && s->chapterIdx < s->chapterCount - 1)
        m_session->goToChapter(s->chapterIdx + 1);
    else if (!next && s->chapterIdx > 0)
        m_session->goToChapter(s->chapterIdx - 1, 1.0);
}

bool ReaderScreenController::goToChapterNumber(const QString &text)
{
    const ReaderChapterState *s = currentState();
    if (!s || !mounted())
        return false;
    const std::optional<int> n = parseGoToChapter(text, s->chapterCount);
    if (!n || *n - 1 == s->chapterIdx)
        return false;
    m_session->goToChapter(*n - 1);
    return true;
}

void ReaderScreenController::pushReturnPlace(ReturnPlace place)
{
    ReaderScreenRules::pushReturnPlace(m_returnPlaces, std::move(place));
    emit placesChanged();
    armReturnChip();
}

void ReaderScreenController::armReturnChip()
{
    m_returnChip.cancel();
    if (m_screenReader)
        return;
    m_returnChip.start(clock(), std::chrono::milliseconds(kReturnChipMs), [this] {
        if (!mounted())
            return;
        m_returnPlaces.clear();
        emit placesChanged();
    });
}

void ReaderScreenController::seekInChapter(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    const double old = m_chapterProgress;
    if (seekRemembers(old, fraction))
        pushReturnPlace({s->chapterIdx, old, s->chapterTitle});
    setChapterProgressValue(fraction);
    m_session->jumpToScrollPercent(fraction);
    if (barsShown())
        scheduleHide();
}

void ReaderScreenController::jumpInBook(int chapterIdx, int offset)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    m_session->jumpToHighlight(chapterIdx, offset, true);
}

void ReaderScreenController::showSearchHit(int chapterIdx, int start, int end, bool keepPlace)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_session || !mounted())
        return;
    if (keepPlace)
        pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    m_session->jumpToHighlight(chapterIdx, start, true);
    SearchMatchMarks::instance().setMark(SearchMatchMark{chapterIdx, start, std::max(start, end)});
    m_searchMark.start(clock(), std::chrono::milliseconds(kSearchMarkMs), [] { SearchMatchMarks::instance().clear(); });
}

void ReaderScreenController::clearSearchMark()
{
    m_searchMark.cancel();
    SearchMatchMarks::instance().clear();
}

void ReaderScreenController::returnFromJump()
{
    if (m_returnPlaces.isEmpty())
        return;
    const ReturnPlace place = m_returnPlaces.takeLast();
    emit placesChanged();
    if (m_returnPlaces.isEmpty())
        m_returnChip.cancel();
    else
        armReturnChip();
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == place.chapterIdx)
        m_session->jumpToScrollPercent(place.fraction);
    else
        m_session->goToChapter(place.chapterIdx, place.fraction, true);
}

void ReaderScreenController::dismissReturnChip()
{
    m_returnChip.cancel();
    m_returnPlaces.clear();
    emit placesChanged();
}

void ReaderScreenController::checkRemoteProgress()
{
    if (!mounted() || !m_session)
        return;
    const qint64 now = clock().monotonicMs();
    if (m_lastRemoteCheckMs && now - *m_lastRemoteCheckMs < kRemoteCheckThrottleMs)
        return;
    m_lastRemoteCheckMs = now;
    auto task = runRemoteCheck();
    Q_UNUSED(task);
}

QCoro::Task<> ReaderScreenController::runRemoteCheck()
{
    QPointer<ReaderScreenController> self(this);
    std::shared_ptr<ReaderScreenSession> session = m_session;
    auto check = session->checkRemoteProgress();
    const std::optional<RemoteReadingPosition> position = co_await std::move(check);
    if (!self || !self->mounted() || !position)
        co_return;
    const ReaderChapterState *s = self->currentState();
    if (!s)
        co_return;
    const bool differs = position->index != s->chapterIdx
                      || std::abs(position->fraction - self->m_chapterProgress) >= 0.02 - 1e-9;
    if (!differs)
        co_return;
    auto title = session->chapterTitleFor(position->index);
    const QString placeTitle = co_await std::move(title);
    if (!self || !self->mounted())
        co_return;
    self->m_remotePlace = position;
    self->m_remotePlaceTitle = placeTitle;
    emit self->placesChanged();
    self->m_remoteChip.cancel();
    if (!self->m_screenReader)
        self->m_remoteChip.start(self->clock(), std::chrono::milliseconds(kRemoteChipMs),
                                 [raw = self.data()] { raw->dismissRemoteChip(); });
}

void ReaderScreenController::dismissRemoteChip()
{
    m_remoteChip.cancel();
    if (mounted() && m_remotePlace) {
        m_remotePlace.reset();
        emit placesChanged();
    }
}

void ReaderScreenController::takeRemotePlace()
{
    if (!m_remotePlace)
        return;
    const RemoteReadingPosition position = *m_remotePlace;
    m_remoteChip.cancel();
    m_remotePlace.reset();
    if (const ReaderChapterState *s = currentState())
        pushReturnPlace({s->chapterIdx, m_chapterProgress, s->chapterTitle});
    else
        emit placesChanged();
    m_session->goToRemotePosition(position);
}

void ReaderScreenController::setChapterProgressValue(double value)
{
    if (value == m_chapterProgress)
        return;
    m_chapterProgress = value;
    emit progressChanged();
}

void ReaderScreenController::setProgress(double fraction)
{
    const ReaderChapterState *s = currentState();
    if (!s)
        return;
    setChapterProgressValue(fraction);
    m_session->saveProgress(s->chapterIdx, fraction);
}

void ReaderScreenController::setVisibleParagraph(int index)
{
    if (index == m_visibleParagraph)
        return;
    m_visibleParagraph = index;
    emit progressChanged();
    const auto &place = ReaderScreenHooks::instance().readingPlace;
    if (const ReaderChapterState *shown = place ? currentState() : nullptr) {
        // A bilingual view shows two paragraphs for each source paragraph.
        const ParagraphIndexMap map = m_displayed ? m_displayed->paragraphMap : ParagraphIndexMap();
        place(familyKey(), shown->chapterIdx, map.toMono(index));
    }
}

// ---- chapter swipe ----

void ReaderScreenController::setSwipeHint(QVariantMap hint)
{
    if (hint == m_swipeHint)
        return;
    m_swipeHint = std::move(hint);
    emit swipeHintChanged();
}

void ReaderScreenController::resetSwipe()
{
    m_swipeStart.reset();
    m_swipeDx = 0;
    m_swipeDy = 0;
    m_swipeArmed = false;
    setSwipeHint({});
}

void ReaderScreenController::pointerDown(int id, double timeMs)
{
    bool together = false;
    for (double t : std::as_const(m_pointerDownTimes))
        if (std::abs(t - timeMs) <= kTogetherMs)
            together = true;
    m_pointerDownTimes.insert(id, timeMs);
    pointerActivity();
    if (together) {
        m_multiTouch = true;
        m_swipeStart.reset();
        setSwipeHint({});
    } else {
        m_multiTouch = false;
    }
}

void ReaderScreenController::pointerUp(int id)
{
    m_pointerDownTimes.remove(id);
}

void ReaderScreenController::watchPointers(QQuickItem *area)
{
    if (!area)
        return;
    if (area->window())
        area->window()->installEventFilter(this);
    connect(area, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) {
        if (window)
            window->installEventFilter(this);
    });
}

bool ReaderScreenController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        for (const QEventPoint &p : static_cast<QTouchEvent *>(event)->points()) {
            if (p.state() == QEventPoint::Pressed)
                pointerDown(p.id(), double(p.timestamp()));
            else if (p.state() == QEventPoint::Released)
                pointerUp(p.id());
        }
        break;
    case QEvent::TouchCancel:
        m_pointerDownTimes.clear();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ReaderScreenController::twoFingerStarted()
{
    m_multiTouch = true;
    m_swipeStart.reset();
    setSwipeHint({});
}

void ReaderScreenController::twoFingerEnded()
{
    // The swipe it cancelled stays cancelled (its start is gone); the next drag is judged afresh.
    m_multiTouch = false;
}

QVariantMap ReaderScreenController::twoFingerSettings() const
{
    const bool off = m_screenReader;
    return {{QStringLiteral("pinch"), !off && m_prefs.pinchFontSize},
            {QStringLiteral("swipeAction"), off ? QStringLiteral("off") : m_prefs.twoFingerSwipeAction},
            {QStringLiteral("tapAction"), off ? QStringLiteral("off") : m_prefs.twoFingerTapAction},
            {QStringLiteral("fontSize"), m_prefs.fontSize},
            {QStringLiteral("haptics"), m_prefs.pageTurnHaptic}};
}

bool ReaderScreenController::twoFingerTap()
{
    const ReaderChapterState *s = currentState();
    if (m_screenReader || !s)
        return false;
    const QString &action = m_prefs.twoFingerTapAction;
    if (action == QLatin1String("tts")) {
        speak();
        return true;
    }
    if (action == QLatin1String("toolbar")) {
        toggleToolbars();
        return true;
    }
    // Bookmarks, the day/night switch and speed reading belong to their areas' handlers.
    if (action == QLatin1String("bookmark") || action == QLatin1String("nightDay") || action == QLatin1String("rsvp"))
        return runAction(action);
    return false;
}

bool ReaderScreenController::twoFingerSwipe(bool towardsNext)
{
    const ReaderChapterState *s = currentState();
    if (m_screenReader || !s || m_prefs.twoFingerSwipeAction != QLatin1String("chapter"))
        return false;
    if (towardsNext && s->chapterIdx < s->chapterCount - 1) {
        m_session->goToChapter(s->chapterIdx + 1);
        return true;
    }
    if (!towardsNext && s->chapterIdx >= 1) {
        m_session->goToChapter(s->chapterIdx - 1);
        return true;
    }
    return false;
}

bool ReaderScreenController::pinchFontSize(double size)
{
    if (m_screenReader || !m_prefs.pinchFontSize || !std::isfinite(size))
        return false;
    writeFontSize(std::clamp(size, 15.0, 60.0));
    return true;
}

void ReaderScreenController::dragStart(double x, double width)
{
    resetSwipe();
    if (m_multiTouch || x < kSwipeEdgeGuard || x > width - kSwipeEdgeGuard)
        return;
    m_swipeStart = QPointF(x, 0);
}

void ReaderScreenController::dragUpdate(double dx, double dy)
{
    if (!m_swipeStart)
        return;
    m_swipeDx += dx;
    m_swipeDy += dy;
    const double ax = std::abs(m_swipeDx);
    if (ax >= kSwipeStart && ax >= kSwipeDominance * std::abs(m_swipeDy)) {
        const ReaderChapterState *s = currentState();
        if (!s)
            return;
        const int direction = m_swipeDx >= 0 ? 1 : -1;
        const bool canGo = direction < 0 ? s->chapterIdx < s->chapterCount - 1 : s->chapterIdx > 0;
        const double progress = std::clamp(ax / kSwipeCommit, 0.0, 1.4);
        const bool armed = ax >= kSwipeCommit && canGo;
        if (armed && !m_swipeArmed) {
            m_swipeArmed = true;
            emit selectionHaptic();
        } else if (!armed && m_swipeArmed) {
            m_swipeArmed = false;
        }
        setSwipeHint({{QStringLiteral("direction"), direction},
                      {QStringLiteral("progress"), progress},
                      {QStringLiteral("canGo"), canGo},
                      {QStringLiteral("armed"), armed},
                      {QStringLiteral("targetChapter"), direction > 0 ? s->chapterIdx - 1 : s->chapterIdx + 1}});
    } else if (!m_swipeHint.isEmpty()) {
        setSwipeHint({});
    }
}

void ReaderScreenController::dragEnd(double velocity)
{
    const bool tracked = m_swipeStart.has_value();
    const double dx = m_swipeDx;
    const double dy = m_swipeDy;
    resetSwipe();
    if (!tracked || m_multiTouch)
        return;
    const bool far = std::abs(dx) >= kSwipeCommit;
    const bool fling = velocity != 0 && std::abs(velocity) >= kSwipeFlingSpeed && std::abs(dx) >= kSwipeFlingMin;
    const ReaderChapterState *s = currentState();
    if (!(far || fling) || std::abs(dx) < kSwipeDominance * std::abs(dy) || !s)
        return;
    if (dx > 0 && s->chapterIdx > 0)
        m_session->goToChapter(s->chapterIdx - 1);
    else if (dx < 0 && s->chapterIdx < s->chapterCount - 1)
        m_session->goToChapter(s->chapterIdx + 1);
}

void ReaderScreenController::dragCancel()
{
    resetSwipe();
}

// ---- error view and actions ----

void ReaderScreenController::retry()
{
    if (m_session)
        m_session->retry();
}

void ReaderScreenController::errorPrevious()
{
    const int idx = errorChapterIdx();
    if (m_session && idx >= 1)
        m_session->goToChapter(idx - 1);
}

void ReaderScreenController::errorNext()
{
    if (m_session)
        m_session->goToChapter(errorChapterIdx() + 1);
}

void ReaderScreenController::back()
{
    // Ads are off for every user here, so the exit flow has nothing to show before leaving.
    emit leaveRequested();
}

bool ReaderScreenController::openOriginal(const QString &url)
{
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        emit snackRequested(L10n::readerCouldNotOpenUrl(url));
        return false;
    }
    const bool opened = urlOpener ? urlOpener(parsed) : QDesktopServices::openUrl(parsed);
    if (!opened) {
        emit snackRequested(L10n::readerNoBrowserAvailable(url));
        return false;
    }
    return true;
}

void ReaderScreenController::openBookLink(const QString &address, int start, int end, int section, int offset,
                                          bool footnote)
{
    const ReaderChapterState *s = currentState();
    if (!s || !mounted())
        return;
    if (address.isEmpty()) {
        if (footnote)
            peekFootnote(section, offset);
        else
            jumpInBook(section, offset);
        return;
    }
    const QString text = s->content.size() >= end && start >= 0 && start <= end ? s->content.mid(start, end - start)
                                                                               : QString();
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    switch (classifyBookLink(address, text)) {
    case BookLinkAction::ignore:
        return;
    case BookLinkAction::mailto:
        if (urlOpener)
            urlOpener(url);
        else
            QDesktopServices::openUrl(url);
        return;
    case BookLinkAction::open:
        openOriginal(address);
        return;
    case BookLinkAction::appLink:
    case BookLinkAction::confirmOpen:
        emit bookLinkConfirmRequested(address, url.host());
        return;
    }
}

void ReaderScreenController::peekFootnote(int section, int offset)
{
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == section) {
        emit footnotePeekRequested(footnoteTextAt(s->content, offset), section, offset);
        return;
    }
    // A note in another section is read from its stored text; one that cannot be read shows as missing.
    [](QPointer<ReaderScreenController> self, std::weak_ptr<ReaderScreenSession> session, int section,
       int offset) -> QCoro::Task<> {
        std::optional<QString> text;
        try {
            auto peeking = peekStoredChapterText(session, section);
            text = co_await peeking;
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("footnote section %1: %2").arg(section).arg(QString::fromUtf8(e.what())));
        }
        if (self && self->mounted())
            emit self->footnotePeekRequested(text ? footnoteTextAt(*text, offset) : QString(), section, offset);
    }(QPointer<ReaderScreenController>(this), m_session, section, offset);
}

void ReaderScreenController::confirmBookLink(const QString &address)
{
    if (!mounted())
        return;
    const BookLinkAction action = classifyBookLink(address, QString());
    if (action == BookLinkAction::appLink) {
        auto handle = DeepLinkService::instance().handleUri(address.trimmed());
        Q_UNUSED(handle);
    } else if (action == BookLinkAction::confirmOpen || action == BookLinkAction::open) {
        openOriginal(address);
    }
}

void ReaderScreenController::openChapters()
{
    showToolbars();
    emit chaptersRequested();
}

void ReaderScreenController::openDisplaySettings()
{
    emit displaySettingsRequested();
}

bool ReaderScreenController::runAction(const QString &action)
{
    const ReaderChapterState *s = currentState();
    QVariantMap context{{QStringLiteral("familyKey"), familyKey()},
                        {QStringLiteral("chapterIdx"), s ? s->chapterIdx : -1},
                        {QStringLiteral("chapterTitle"), s ? s->chapterTitle : QString()},
                        {QStringLiteral("content"), s ? s->content : QString()}, // the chapter's text as loaded
                        {QStringLiteral("chapterCount"), s ? s->chapterCount : 0},
                        {QStringLiteral("progress"), m_chapterProgress},
                        {QStringLiteral("showingTranslation"), showingTranslation()},
                        {QStringLiteral("controller"), QVariant::fromValue<QObject *>(this)}};
    return ReaderScreenHooks::instance().runAction(action, context);
}

void ReaderScreenController::speak()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech)
        return;
    const ReaderSpeechState &speech = m_speech->state();
    if (speech.novelKey == familyKey() && speech.playingOrPreparing() && speech.chapterIdx == s->chapterIdx) {
        m_speech->stop();
        return;
    }
    // Speech reads what is shown: the translation under a translation view (alone in the bilingual one).
    QString text = s->content;
    if (m_displayed && m_displayed->showingTranslation)
        text = m_displayed->bilingual && m_displayed->translation ? *m_displayed->translation : m_displayed->viewed.content;
    m_speech->startChapter(speechRequest(*s, text, chapterTitle()));
}

void ReaderScreenController::readFromParagraph(int paragraphIdx)
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech || paragraphIdx < 0)
        return;
    m_speech->startChapter(speechRequest(*s, s->content, s->chapterTitle, paragraphIdx));
}

// ---- auto-scroll ----

void ReaderScreenController::toggleAutoScroll()
{
    m_autoScrolling = !m_autoScrolling;
    if (!m_autoScrolling)
        cancelSleepTimer();
    syncBusy();
    emit autoScrollChanged();
}

void ReaderScreenController::pickAutoScrollSpeed(double pixelsPerSecond)
{
    m_pendingAutoScrollSpeed = pixelsPerSecond;
    emit autoScrollChanged();
}

void ReaderScreenController::commitAutoScrollSpeed()
{
    if (!m_pendingAutoScrollSpeed)
        return;
    const double speed = *m_pendingAutoScrollSpeed;
    if (speed != m_prefs.autoScrollSpeed) {
        if (autoScrollSpeedWriter) {
            autoScrollSpeedWriter(speed);
        } else {
            auto write = ReaderPrefsNotifier::instance().updatePrefs(
                [speed](const ReaderPrefs &p) { return p.copyWith({.autoScrollSpeed = speed}); });
            Q_UNUSED(write);
        }
    }
    m_pendingAutoScrollSpeed.reset();
    emit autoScrollChanged();
}

void ReaderScreenController::startSleepTimer(int minutes)
{
    m_sleepTicker.cancel();
    m_sleepTimerMinutes = std::max(minutes, 0);
    m_sleepSecondsLeft = m_sleepTimerMinutes * 60;
    if (m_sleepTimerMinutes > 0)
        armSleepTick();
    emit autoScrollChanged();
}

void ReaderScreenController::armSleepTick()
{
    m_sleepTicker.start(clock(), std::chrono::seconds(1), [this] {
        if (!mounted())
            return;
        if (m_sleepSecondsLeft <= 1) {
            cancelSleepTimer();
            if (m_autoScrolling)
                toggleAutoScroll();
            return;
        }
        --m_sleepSecondsLeft;
        emit autoScrollChanged();
        armSleepTick();
    });
}

void ReaderScreenController::cancelSleepTimer()
{
    m_sleepTicker.cancel();
    m_sleepTimerMinutes = 0;
    m_sleepSecondsLeft = 0;
    emit autoScrollChanged();
}

void ReaderScreenController::syncBusy()
{
    if (!m_keepAwake || !m_speech)
        return;
    const ReaderSpeechState &speech = m_speech->state();
    const bool speaking = speech.status == ReaderSpeechState::Status::playing && speech.novelKey == familyKey();
    m_keepAwake->setBusy(speaking || m_autoScrolling);
    emit keepAwakeChanged();
}

// ---- the reading surfaces ----

namespace {

QVariantList highlightsForSurface(const QList<HighlightLocal> &highlights)
{
    QVariantList out;
    for (const HighlightLocal &h : highlights)
        out.append(QVariantMap{{QStringLiteral("id"), h.id},
                               {QStringLiteral("start"), h.startOffset},
                               {QStringLiteral("end"), h.endOffset},
                               {QStringLiteral("color"), h.color},
                               {QStringLiteral("note"), h.note}});
    return out;
}

// One stored chapter for the continuous reader; nothing when the screen or its reader state has gone.
QCoro::Task<std::optional<ContinuousChapterBody>> peekForColumn(std::shared_ptr<ReaderScreenSession> session,
                                                                 QPointer<ReaderScreenController> self,
                                                                 QHash<int, QList<HighlightLocal>> *highlights,
                                                                 int idx)
{
    // Nothing is appended under a translation view.
    if (!session || !self || self->showingTranslation())
        co_return std::nullopt;
    auto peek = session->peekChapter(idx);
    const std::optional<CachedChapter> found = co_await std::move(peek);
    if (!found || !self)
        co_return std::nullopt;
    highlights->insert(idx, found->highlights);
    ContinuousChapterBody body;
    body.title = found->title;
    body.content = found->content;
    body.fromCache = found->fromCache;
    body.highlights = highlightsForSurface(found->highlights);
    co_return body;
}

} // namespace

bool ReaderScreenController::fromCache() const
{
    const auto *s = currentState();
    return s && s->fromCache;
}

int ReaderScreenController::pendingHighlightOffset() const
{
    const ReaderChapterState *s = currentState();
    if (!s || !s->pendingHighlightOffset || showingTranslation())
        return -1;
    // The offset may come from a route or a synced highlight: it never points past the chapter.
    return std::clamp(*s->pendingHighlightOffset, 0, int(s->content.size()));
}

void ReaderScreenController::pendingHighlightShown()
{
    if (m_session && !m_ended)
        m_session->clearPendingHighlight();
}

QVariantList ReaderScreenController::highlights() const
{
    return m_displayed ? highlightsForSurface(m_displayed->viewed.highlights) : QVariantList();
}

void ReaderScreenController::refreshDisplayed()
{
    const ReaderChapterState *s = currentState();
    if (!s) {
        m_displayed.reset();
        return;
    }
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const QString key = familyKey();
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor ? hooks.translationViewFor(key) : nullptr;
    m_rules = hooks.textRulesFor ? hooks.textRulesFor(key) : ReaderTextRules{};
    m_displayed = m_pipeline.run(*s, view.get(), m_rules);
    const QString sample = m_directionSample.trimmed();
    m_textRightToLeft = m_pipeline.rightToLeft(sample.isEmpty() ? m_displayed->displayedContent : sample);
}

void ReaderScreenController::setDirectionSample(const QString &sample)
{
    if (sample == m_directionSample)
        return;
    m_directionSample = sample;
    if (!mounted())
        return;
    refreshDisplayed();
    emit chapterChanged();
}

void ReaderScreenController::applyColumnRules()
{
    auto *col = qobject_cast<ContinuousReaderColumn *>(m_column.data());
    if (!col)
        return;
    const ReaderTextRules rules = m_rules;
    col->setTransformText(rules.isEmpty() ? std::function<QString(const QString &)>()
                                          : std::function<QString(const QString &)>(rules.apply),
                          rules.revision);
}

bool ReaderScreenController::mayAddHighlight()
{
    if (!showingTranslation())
        return true;
    emit snackRequested(L10n::aiHighlightsUnavailable());
    return false;
}

void ReaderScreenController::syncSpeechPosition()
{
    if (!m_speech)
        return;
    const ReaderSpeechState &s = m_speech->state();
    const bool ours = !s.idle() && s.novelKey == familyKey();
    // Speech counts source paragraphs; a bilingual view shows two reader paragraphs for each.
    const ParagraphIndexMap map = m_displayed ? m_displayed->paragraphMap : ParagraphIndexMap();
    const int paragraph = ours ? DisplayedTextPipeline::readerParagraphIdx(s.paragraphIdx, map) : -1;
    int wordStart = -1;
    int wordEnd = -1;
    if (ours && m_displayed && s.spokenWordIndex >= 0 && !s.spokenWords.isEmpty()) {
        if (const std::optional<std::pair<int, int>> word = spokenWordRange(paragraph, s.spokenWords, s.spokenWordIndex)) {
            wordStart = word->first;
            wordEnd = word->second;
        }
    }
    m_speechPosition->set(ours, ours ? s.chapterIdx : -1, paragraph, wordStart, wordEnd);
}

std::optional<std::pair<int, int>> ReaderScreenController::spokenWordRange(int paragraph, const QStringList &spoken, int index)
{
    // The voice's words are matched with the shown paragraph's once per paragraph and word list.
    const QString &content = m_displayed->displayedContent;
    if (!m_spokenWords || m_spokenWords->paragraph != paragraph || m_spokenWords->spoken != spoken
        || m_spokenWords->content != content) {
        SpokenWordMatch match{paragraph, spoken, content, 0, {}, std::nullopt};
        const QList<ParagraphSlice> slices = sliceParagraphs(content);
        if (paragraph >= 0 && paragraph < slices.size()) {
            match.sliceStart = slices[paragraph].start;
            match.shown = tokenizeWords(slices[paragraph].text);
            match.map = alignWords(spoken, wordTexts(match.shown));
        }
        m_spokenWords = std::move(match);
    }
    const SpokenWordMatch &match = *m_spokenWords;
    if (!match.map || index >= match.map->size())
        return std::nullopt;
    const int shown = match.map->at(index);
    if (shown < 0 || shown >= match.shown.size())
        return std::nullopt;
    return std::pair{match.sliceStart + match.shown[shown].start, match.sliceStart + match.shown[shown].end};
}

void ReaderScreenController::attachContinuousColumn(QObject *column)
{
    auto *col = qobject_cast<ContinuousReaderColumn *>(column);
    if (!col)
        return;
    m_column = col;
    QPointer<ReaderScreenController> self(this);
    QHash<int, QList<HighlightLocal>> *highlights = &m_blockHighlights;
    // Asks for the session when a chapter is wanted: the column is attached before start() makes it.
    col->setChapterLoader([self, highlights](int idx) {
        return peekForColumn(self ? self->m_session : nullptr, self, highlights, idx);
    });
    applyColumnRules();
}

namespace {

// The selection's highlight edits; each holds the session until its write is stored.
QCoro::Task<> addSelectionHighlight(std::shared_ptr<ReaderScreenSession> session,
                                    QPointer<ReaderScreenController> self, int c, int start, int end, QString color,
                                    std::optional<QString> note)
{
    if (!session || !self || !self->mayAddHighlight())
        co_return;
    auto add = session->addHighlight(c, start, end, std::move(color), std::move(note));
    co_await add;
}

QCoro::Task<> updateSelectionHighlight(std::shared_ptr<ReaderScreenSession> session, qint64 id,
                                       std::optional<QString> color, std::optional<QString> note)
{
    if (!session)
        co_return;
    auto update = session->updateHighlight(id, std::move(color), std::move(note));
    co_await update;
}

QCoro::Task<> removeSelectionHighlight(std::shared_ptr<ReaderScreenSession> session, qint64 id)
{
    if (!session)
        co_return;
    auto remove = session->removeHighlight(id);
    co_await remove;
}

// A block's highlights after an edit; kept for the chapter too, so that scrolling into it later hands the reader
// state these rows, not the ones read when the block was appended.
QCoro::Task<QVariantList> loadSurfaceHighlights(std::shared_ptr<ReaderScreenSession> session,
                                                QPointer<ReaderScreenController> self,
                                                QHash<int, QList<HighlightLocal>> *kept, int c)
{
    if (!session)
        co_return QVariantList();
    auto load = session->loadHighlights(c);
    const QList<HighlightLocal> rows = co_await load;
    if (self)
        kept->insert(c, rows);
    co_return highlightsForSurface(rows);
}

} // namespace

void ReaderScreenController::attachSelectionScope(QObject *scopeObject, QObject *surface)
{
    auto *scope = qobject_cast<ReaderSelectionScope *>(scopeObject);
    if (!scope)
        return;
    // The surfaces are attached while the screen is being built, before start() makes the reader state: each
    // action asks for the session when it runs, never keeps the one of attaching time (there was none).
    QPointer<ReaderScreenController> self(this);
    const auto session = [self]() -> std::shared_ptr<ReaderScreenSession> { return self ? self->m_session : nullptr; };
    ReaderSelectionHost host;
    host.addHighlight = [self, session](int c, int start, int end, QString color, std::optional<QString> note) {
        return addSelectionHighlight(session(), self, c, start, end, std::move(color), std::move(note));
    };
    host.updateHighlight = [session](qint64 id, std::optional<QString> color, std::optional<QString> note) {
        return updateSelectionHighlight(session(), id, std::move(color), std::move(note));
    };
    host.removeHighlight = [session](qint64 id) { return removeSelectionHighlight(session(), id); };
    QHash<int, QList<HighlightLocal>> *kept = &m_blockHighlights;
    host.loadHighlights = [session, self, kept](int c) { return loadSurfaceHighlights(session(), self, kept, c); };
    host.addCustomHighlightColor = [](QRgb c) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().addCustomHighlightColor(c),
                                         QStringLiteral("addCustomHighlightColor"));
    };
    host.removeCustomHighlightColor = [](QRgb c) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().removeCustomHighlightColor(c),
                                         QStringLiteral("removeCustomHighlightColor"));
    };
    host.hideBuiltInHighlightColor = [](const QString &k) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().hideBuiltInHighlightColor(k),
                                         QStringLiteral("hideBuiltInHighlightColor"));
    };
    host.storeHoldAction = [](const QString &key) {
        ReaderPrefsNotifier::instance().update({{QStringLiteral("selectionLongPressAction"), key}});
    };
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // The selected text with the screen's novel, so the action can open over this reader.
    const auto textEntry = [&hooks, self](const char *name) -> std::function<void(const QString &)> {
        const QString action = QString::fromLatin1(name);
        if (!hooks.hasAction(action))
            return {};
        return [action, self](const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}};
            if (self) {
                const ReaderChapterState *s = self->currentState();
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("chapterCount"), s ? s->chapterCount : 0);
                context.insert(QStringLiteral("showingTranslation"), self->showingTranslation());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(action, context);
        };
    };
    host.translate = textEntry("selectionTranslate");
    host.speak = textEntry("selectionSpeak");
    host.search = textEntry("selectionSearch");
    // The pronunciation rules have their editor among the reader's sheets: the surface chooser opens it.
    host.editSpeechRule = [self](const QString &text) {
        if (self)
            emit self->speechRuleRequested(text.trimmed());
    };
    host.editTermRule = textEntry("selectionTermRule");
    // The story companion: a question about the selection, and a note on a name (with the chapter it was read in).
    if (!hooks.askOffered || hooks.askOffered())
        host.ask = textEntry("selectionAsk");
    if (hooks.hasAction(QStringLiteral("selectionCharacterNote"))) {
        host.characterNote = [self](int chapterIdx, const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}, {QStringLiteral("chapterIdx"), chapterIdx}};
            if (self) {
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionCharacterNote"), context);
        };
        host.characterNoteCandidate = hooks.characterNoteCandidate;
    }
    // The dictionary saves a looked-up word with the novel, chapter and sentence it was read in.
    if (hooks.hasAction(QStringLiteral("selectionLookUp")))
        host.lookUp = [self](const QString &text, const QString &sentence) {
            QVariantMap context{{QStringLiteral("text"), text}, {QStringLiteral("sentence"), sentence}};
            if (self) {
                const ReaderChapterState *s = self->currentState();
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("chapterIdx"), s ? s->chapterIdx : -1);
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionLookUp"), context);
        };
    if (hooks.hasAction(QStringLiteral("selectionSpeedRead")))
        host.speedRead = [self](int c, int offset) {
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionSpeedRead"),
                                                    {{QStringLiteral("chapterIdx"), c}, {QStringLiteral("offset"), offset},
                                                     {QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data())}});
        };
    if (hooks.hasAction(QStringLiteral("selectionShare")))
        host.shareHighlight = [](const QVariantMap &row) {
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionShare"), row);
        };
    if (auto *column = qobject_cast<ContinuousReaderColumn *>(surface)) {
        // The column's own read-from-here reaches the screen through the chooser's connection.
        scope->setActions(continuousSelectionActions(column, std::move(host)));
    } else if (auto *model = qobject_cast<PaginatedReaderModel *>(surface)) {
        host.readFromParagraph = [self](int c, int p) {
            if (self)
                self->readFromSurfaceParagraph(c, p);
        };
        scope->setActions(paginatedSelectionActions(model, std::move(host)));
    }
}

void ReaderScreenController::continuousProgress(int chapterIdx, double fraction)
{
    if (!m_session || !mounted())
        return;
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == chapterIdx)
        setChapterProgressValue(fraction);
    m_session->saveProgress(chapterIdx, fraction);
}

void ReaderScreenController::continuousActiveChapter(int chapterIdx, const QString &title, const QString &rawContent,
                                                     bool fromCache)
{
    if (!m_session || !mounted() || showingTranslation())
        return;
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == chapterIdx)
        return;
    CachedChapter chapter;
    chapter.title = title;
    chapter.content = rawContent;
    chapter.fromCache = fromCache;
    chapter.highlights = m_blockHighlights.value(chapterIdx);
    m_session->setActiveChapter(chapterIdx, chapter);
}

void ReaderScreenController::continuousPrefetch(int chapterIdx)
{
    if (m_session && mounted())
        m_session->prefetchFrom(chapterIdx);
}

void ReaderScreenController::readFromSurfaceParagraph(int chapterIdx, int paragraphIdx)
{
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == chapterIdx)
        readFromParagraph(paragraphIdx);
}

void ReaderScreenController::reloadChapter()
{
    const ReaderChapterState *s = currentState();
    if (m_session && s && !isBook())
        m_session->reloadChapterFromServer(s->chapterIdx);
}

// ---- length label, reading speed, background ----

int ReaderScreenController::wordsIn(const QString &text) const
{
    if (m_wordCountText && *m_wordCountText == text)
        return m_wordCount;
    ++m_wordCountRuns;
    m_wordCount = estimateWordCount(text);
    m_wordCountText = text;
    return m_wordCount;
}

QString ReaderScreenController::chapterMetricLabel() const
{
    const QString &metric = m_prefs.chapterMetric;
    if (metric != QLatin1String("words") && metric != QLatin1String("time"))
        return QString();
    const ReaderChapterState *s = currentState();
    if (!s)
        return QString();
    const int n = wordsIn(s->content);
    if (n < 1)
        return QString();
    if (metric == QLatin1String("words"))
        return L10n::readerWordCount(ReaderScreenRules::compactWordCount(n));
    return L10n::readerMinutesLeft(ReaderScreenRules::remainingReadMinutes(n, m_wpm, m_chapterProgress));
}

void ReaderScreenController::setWordsPerMinute(int wpm)
{
    m_wpmAsked = true;
    if (wpm == m_wpm)
        return;
    m_wpm = wpm;
    emit metricChanged();
}

void ReaderScreenController::dismissHeavyVoiceNotice()
{
    if (m_speech)
        m_speech->dismissHeavyVoiceNotice();
}

void ReaderScreenController::openVoiceDownloads(const QString &languageCode)
{
    AppRouter::instance().push(QStringLiteral("/tts-voices"),
                               QVariantMap{{QStringLiteral("downloadVoicesArgs"), true},
                                           {QStringLiteral("focusId"), QVariant()},
                                           {QStringLiteral("castOnly"), false},
                                           {QStringLiteral("language"), languageCode}});
}

void ReaderScreenController::setNovelRow(const NovelLocal &row)
{
    CoverStorageAccess storage;
    storage.novelCoversReady = [] { return NovelCoverStorage::hasRoot(); };
    storage.novelCoverPathFor = [](const QString &fileName) { return NovelCoverStorage::pathFor(fileName); };
    storage.novelCoverExistsAt = [](const QString &path) { return NovelCoverStorage::existsAt(path); };
    m_novelHeader = std::pair{ttsCoverUriForRow(row, storage).value_or(QString()), NovelDisplay::displayTitle(row)};
    setDirectionSample((row.title + QLatin1Char('\n') + row.synopsis).trimmed());
}

void ReaderScreenController::loadNovelRow()
{
    if (isBook() || m_novelKey.isEmpty())
        return;
    auto task = [](QPointer<ReaderScreenController> self, QString key) -> QCoro::Task<> {
        std::optional<NovelLocal> row;
        try {
            if (!DatabaseService::instance().isOpen())
                co_return;
            auto read = DatabaseService::instance().db().novelByKey(key);
            row = co_await std::move(read);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("ReaderScreen"), QStringLiteral("novel row unavailable: ") + QString::fromUtf8(e.what()));
        }
        if (self && row && self->mounted())
            self->setNovelRow(*row);
    }(QPointer<ReaderScreenController>(this), m_novelKey);
    Q_UNUSED(task);
}

void ReaderScreenController::maybeLoadWpm()
{
    // Read once per screen, and only when the label shows minutes.
    if (m_wpmAsked || !m_started || m_prefs.chapterMetric != QLatin1String("time"))
        return;
    m_wpmAsked = true;
    QPointer<ReaderScreenController> self(this);
    const QDateTime now = clock().now();
    auto task = [](QPointer<ReaderScreenController> self, QDateTime now) -> QCoro::Task<> {
        auto load = ReaderWpm::load(now);
        const int wpm = co_await std::move(load);
        if (self && self->m_wpm != wpm) {
            self->m_wpm = wpm;
            emit self->metricChanged();
        }
    }(self, now);
    Q_UNUSED(task);
}

QVariantMap ReaderScreenController::background() const
{
    QVariantMap m{{QStringLiteral("kind"), QStringLiteral("none")},
                  {QStringLiteral("opacity"), std::clamp(m_prefs.bgOpacity, 0.0, 1.0)}};
    const QString &value = m_prefs.bgImage;
    switch (readerBgKind(value)) {
    case ReaderBgKind::preset:
        if (readerBgPreset(value)) {
            m.insert(QStringLiteral("kind"), QStringLiteral("preset"));
            m.insert(QStringLiteral("presetId"), value.mid(int(qstrlen("preset:"))));
        }
        break;
    case ReaderBgKind::file:
        if (const std::optional<QString> path = readerBgFilePath(value)) {
            m.insert(QStringLiteral("kind"), QStringLiteral("file"));
            m.insert(QStringLiteral("fileUrl"), QUrl::fromLocalFile(*path));
        }
        break;
    case ReaderBgKind::none:
        break;
    }
    return m;
}

// ---- chapter changes ----

void ReaderScreenController::offerFlatReload(const ReaderChapterState &state)
{
    if (isBook() || isLocalNovel(familyKey()) || !chapterLooksFlat(state.content))
        return;
    if (m_flatReloadOffered.contains(state.chapterIdx))
        return; // once per chapter and screen
    m_flatReloadOffered.insert(state.chapterIdx);
    emit reloadOffered(state.chapterIdx, L10n::readerChapterLooksFlat(), L10n::readerReloadChapter());
}

void ReaderScreenController::reloadChapterAt(int chapterIdx)
{
    if (m_session && mounted() && chapterIdx >= 0)
        m_session->reloadChapterFromServer(chapterIdx);
}

void ReaderScreenController::syncChapterNavigators()
{
    const ReaderChapterState *s = currentState();
    if (!s || !m_speech || !m_session)
        return;
    const int i = s->chapterIdx;
    const int n = s->chapterCount;
    std::weak_ptr<ReaderScreenSession> weak = m_session;
    m_speech->previousChapter = i >= 1 ? std::function<void()>([weak, i] {
        if (auto session = weak.lock())
            session->goToChapter(i - 1);
    })
                                       : std::function<void()>();
    m_speech->nextChapter = i < n - 1 ? std::function<void()>([weak, i] {
        if (auto session = weak.lock())
            session->goToChapter(i + 1);
    })
                                      : std::function<void()>();
    QPointer<ReaderScreenController> self(this);
    m_speech->chapterText = [self](int k) { return speechChapterText(self, k); };
}

QCoro::Task<std::optional<ReaderSpeech::ChapterText>>
ReaderScreenController::speechChapterText(QPointer<ReaderScreenController> self, int k)
{
    if (!self || !self->mounted())
        co_return std::nullopt;
    const ReaderChapterState *s = self->currentState();
    const int count = s ? s->chapterCount : 0;
    if (k < 0 || k >= count)
        co_return std::nullopt;
    std::shared_ptr<ReaderScreenSession> session = self->m_session;
    auto peek = session->peekChapter(k);
    const std::optional<CachedChapter> stored = co_await std::move(peek);
    if (stored)
        co_return ReaderSpeech::ChapterText{stored->content, stored->title};
    if (!self || self->m_appBackgrounded) {
        logLine(QStringLiteral("ReaderScreen"),
                QStringLiteral("TTS loader: chapter %1 not cached and app backgrounded \u2014 deferring resolve to foreground")
                    .arg(k));
        co_return std::nullopt;
    }
    // Opened on screen; the text is the one that arrives for that chapter, none when another one came first.
    session->goToChapter(k);
    auto arrived = [self, k]() -> std::optional<ReaderSpeech::ChapterText> {
        const ReaderChapterState *now = self ? self->currentState() : nullptr;
        if (now && now->chapterIdx == k && self->m_session->status() == ReaderScreenSession::Status::data)
            return ReaderSpeech::ChapterText{now->content, now->chapterTitle};
        return std::nullopt;
    };
    if (std::optional<ReaderSpeech::ChapterText> now = arrived())
        co_return now;
    while (self && session->status() == ReaderScreenSession::Status::loading) {
        auto next = nextSignal(session.get(), &ReaderScreenSession::changed);
        co_await next;
    }
    co_return arrived();
}

// ---- auto-scroll sheets ----

double ReaderScreenController::measureWordsPerPixel(double viewportWidth) const
{
    const ReaderChapterState *s = currentState();
    if (!s || viewportWidth <= 0)
        return -1;
    const SurfaceSettings settings = surfaceSettingsFor(m_prefs);
    ParagraphTextStyle style;
    style.family = settings.fontFamily;
    style.fontSize = settings.fontSize;
    style.lineHeight = settings.lineHeight;
    const double width = ReaderTheme::textColumnWidthFor(m_prefs.margin, viewportWidth);
    const std::optional<double> wpp = autoScrollWordsPerPixel(content(), style, width, settings.paragraphSpacing);
    return wpp ? *wpp : -1;
}

QString ReaderScreenController::autoScrollSpeedLabel(double pixelsPerSecond, double wordsPerPixel) const
{
    const qint64 speed = std::llround(pixelsPerSecond);
    if (wordsPerPixel > 0)
        return L10n::readerAutoScrollSpeedWithWpm(speed, autoScrollWpm(pixelsPerSecond, wordsPerPixel));
    return L10n::readerAutoScrollSpeedValue(speed);
}

QVariantList ReaderScreenController::autoScrollPresets() const
{
    const auto preset = [](const QString &label, double speed) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("speed"), speed}};
    };
    return {preset(L10n::readerSpeedSlow(), 15), preset(L10n::settingsReaderNormal(), 30),
            preset(L10n::readerSpeedFast(), 55), preset(L10n::readerSpeedVeryFast(), 90)};
}

QVariantList ReaderScreenController::sleepTimerChoices() const
{
    QVariantList out;
    for (const int minutes : {0, 5, 10, 15, 30, 45, 60})
        out.append(QVariantMap{{QStringLiteral("label"), minutes == 0 ? L10n::readerTextStyleOff()
                                                                      : L10n::libraryChapterReadTime(minutes)},
                               {QStringLiteral("minutes"), minutes}});
    return out;
}

// ---- bar actions ----

QList<ReaderAction> ReaderScreenController::offeredReaderActions() const
{
    QList<ReaderAction> out;
    for (const ReaderAction a : {ReaderAction::bookmark, ReaderAction::comments, ReaderAction::ai, ReaderAction::download,
                                 ReaderAction::tts, ReaderAction::toc, ReaderAction::terms, ReaderAction::ambience,
                                 ReaderAction::search, ReaderAction::story, ReaderAction::rsvp, ReaderAction::display}) {
        // A book or a local novel has no community comments and nothing to download.
        if ((isBook() || isLocalNovel(m_novelKey)) && (a == ReaderAction::comments || a == ReaderAction::download))
            continue;
        out << a;
    }
    return out;
}

QStringList ReaderScreenController::availableReaderActions() const
{
    return readerActionKeysOf(offeredReaderActions());
}

QStringList ReaderScreenController::visibleReaderActions() const
{
    return readerActionKeysOf(renderedReaderActions(m_prefs.visibleReaderActions, offeredReaderActions()));
}

QCoro::Task<QString> ReaderScreenController::chapterTitleFor(int chapterIdx)
{
    if (!m_session)
        co_return QString();
    std::shared_ptr<ReaderScreenSession> session = m_session;
    co_return co_await session->chapterTitleFor(chapterIdx);
}

void ReaderScreenController::showPlace(int chapterIdx, int offset)
{
    const ReaderChapterState *s = currentState();
    if (!s || s->chapterIdx != chapterIdx || showingTranslation() || offset < 0)
        return;
    m_session->jumpToHighlight(chapterIdx, offset, false);
}

namespace {

// The handler another area installs for a bar action (its own name where the two differ).
QString hookOf(const QString &action)
{
    return action == QLatin1String("terms") ? QStringLiteral("termRules") : action;
}

} // namespace

std::optional<QString> ReaderScreenController::readerActionBlocker(const QString &action) const
{
    if (!availableReaderActions().contains(action))
        return QStringLiteral("readerActionUnavailable");
    const ReaderChapterState *s = currentState();
    const ReaderScreenSession::Status status = m_session ? m_session->status() : ReaderScreenSession::Status::loading;
    // The chapter list, the display settings and listening work on any chapter on screen, as their keys do.
    if (action == QLatin1String("toc") || action == QLatin1String("display") || action == QLatin1String("tts")) {
        if (s)
            return std::nullopt;
        return status == ReaderScreenSession::Status::error ? QStringLiteral("readerActionChapterFailed")
                                                            : QStringLiteral("readerActionWaitsForChapter");
    }
    // The rest act on the loaded chapter.
    if (!s || status != ReaderScreenSession::Status::data)
        return status == ReaderScreenSession::Status::error ? QStringLiteral("readerActionChapterFailed")
                                                            : QStringLiteral("readerActionWaitsForChapter");
    if (action == QLatin1String("ai") && s->content.trimmed().isEmpty())
        return QStringLiteral("readerActionNoText");
    if (action != QLatin1String("download") && !ReaderScreenHooks::instance().hasAction(hookOf(action)))
        return QStringLiteral("readerActionUnavailable");
    return std::nullopt;
}

bool ReaderScreenController::readerActionEnabled(const QString &action) const
{
    return !readerActionBlocker(action).has_value();
}

QVariantMap ReaderScreenController::readerActionStates() const
{
    QVariantMap out;
    for (const QString &action : availableReaderActions()) {
        const std::optional<QString> blocker = readerActionBlocker(action);
        out.insert(action, QVariantMap{{QStringLiteral("enabled"), !blocker},
                                       {QStringLiteral("reason"), blocker.value_or(QString())}});
    }
    return out;
}

bool ReaderScreenController::runReaderAction(const QString &action)
{
    if (!readerActionEnabled(action))
        return false;
    if (action == QLatin1String("toc")) {
        openChapters();
        return true;
    }
    if (action == QLatin1String("display")) {
        openDisplaySettings();
        return true;
    }
    if (action == QLatin1String("tts")) {
        speak();
        return true;
    }
    if (action == QLatin1String("download")) {
        const ReaderChapterState *s = currentState();
        emit downloadSheetRequested(s->chapterCount, headerInfo(*s).second, s->chapterIdx + 1);
        return true;
    }
    return runAction(hookOf(action));
}

void ReaderScreenController::jumpToMark(int chapterIdx, const QVariant &scrollPercent, const QVariant &highlightOffset)
{
    const ReaderChapterState *s = currentState();
    if (!m_session || chapterIdx < 0)
        return;
    const bool hasOffset = highlightOffset.isValid() && !highlightOffset.isNull();
    const bool hasPercent = scrollPercent.isValid() && !scrollPercent.isNull();
    if (hasOffset)
        m_session->jumpToHighlight(chapterIdx, highlightOffset.toInt(), false);
    else if (!s || chapterIdx != s->chapterIdx || !hasPercent)
        m_session->goToChapter(chapterIdx, hasPercent ? std::optional<double>(scrollPercent.toDouble()) : std::nullopt);
    else
        m_session->jumpToScrollPercent(scrollPercent.toDouble());
}

bool ReaderScreenController::openChapterActions(int chapterIdx, const QString &title, bool read)
{
    const ReaderChapterState *s = currentState();
    if (!s || chapterIdx < 0)
        return false;
    const QVariantMap context{{QStringLiteral("familyKey"), familyKey()},
                              {QStringLiteral("chapterIdx"), chapterIdx},
                              {QStringLiteral("chapterTitle"), title},
                              {QStringLiteral("read"), read},
                              {QStringLiteral("readingIdx"), s->chapterIdx},
                              {QStringLiteral("chapterCount"), s->chapterCount},
                              {QStringLiteral("controller"), QVariant::fromValue<QObject *>(this)}};
    return ReaderScreenHooks::instance().runAction(QStringLiteral("chapterActions"), context);
}

std::pair<QString, QString> ReaderScreenController::headerInfo(const ReaderChapterState &state) const
{
    if (!isBook())
        return m_novelHeader.value_or(std::pair<QString, QString>{});
    const QString cover = state.coverUri.value_or(QString());
    const QString title = state.bookTitle && !state.bookTitle->isEmpty() ? *state.bookTitle : state.chapterTitle;
    return {cover, title};
}

ReaderSpeech::StartRequest ReaderScreenController::speechRequest(const ReaderChapterState &state, QString text,
                                                                 QString title, int paragraphIdx) const
{
    ReaderSpeech::StartRequest r;
    r.familyKey = familyKey();
    r.chapterIdx = state.chapterIdx;
    r.content = std::move(text);
    r.title = std::move(title);
    r.paragraphIdx = paragraphIdx;
    const auto [cover, workTitle] = headerInfo(state);
    r.coverUri = cover;
    r.workTitle = workTitle;
    return r;
}
