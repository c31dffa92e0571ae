/*
 * Runs one speed-reading session over the chapter shown on a reader screen. open() requests a
 * document, arrived() turns it into a controller, and play begins after a short delay or, with the
 * intro up, when start() is called. From then on the screen's signals bring in new text, chunk
 * sizes and ads, while the controller's changes are written back to the screen as progress. Every
 * document goes through the one m_requests, so a newer request drops an older one still being
 * built. close() ends the run and shows the place it reached.
 */
#include "features/reader/rsvp/views/reader_rsvp_session.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/remote_config/remote_config_manager.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/layout/inline_ad_planner.h"
#include "features/reader/layout/paragraph_slice.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "l10n/gen/keys/rsvp.h"
#include "l10n/localizations.h"

#include <QTimer>

namespace {

const QString kIntroKey = QStringLiteral("rsvp_intro_seen_v1");

// Either object may be destroyed while the title is awaited, hence the QPointers. `done` may
// capture the session as a plain pointer, because it runs only if `self` is still there; the
// screen is not touched after the await.
QCoro::Task<> fetchTitle(QPointer<ReaderRsvpSession> self, QPointer<ReaderScreenController> screen, int idx,
                         std::function<void(QString)> done)
{
    if (!screen)
        co_return;
    const QString title = co_await screen->chapterTitleFor(idx);
    if (self)
        done(title);
}

} // namespace

// A missing value means not seen. A missing store or a failed read counts as seen, so a store that
// cannot be read does not put the intro in front of each run.
bool rsvpIntroSeen(PreferenceStore *store)
{
    if (!store)
        return true;
    try {
        return store->getBool(kIntroKey).value_or(false);
    } catch (const std::exception &) {
        return true;
    }
}

// Failures are swallowed: the run goes on, and at worst the intro shows again another time.
void markRsvpIntroSeen(PreferenceStore *store)
{
    if (!store)
        return;
    try {
        store->setBool(kIntroKey, true);
        store->sync();
    } catch (const std::exception &) {
    }
}

ReaderRsvpSession::ReaderRsvpSession(ReaderScreenController &screen, Clock &clock, QObject *parent)
    : QObject(parent), m_screen(&screen), m_clock(clock)
{
    connect(&screen, &ReaderScreenController::chapterChanged, this, &ReaderRsvpSession::onScreenChapterChanged);
    connect(&screen, &ReaderScreenController::prefsChanged, this, &ReaderRsvpSession::onScreenPrefsChanged);
    connect(&screen, &ReaderScreenController::adShowingChanged, this, &ReaderRsvpSession::onAdShowingChanged);
    m_chunkSetting = screen.prefs().rsvpChunk;
}

// Ends the run without going through close(): no signals are sent and no place is shown. The
// closer captures this object, so it has to be taken back from the screen; after a close() that
// has already happened.
ReaderRsvpSession::~ReaderRsvpSession()
{
    *m_alive = false;
    m_requests.cancel();
    if (m_controller)
        m_controller->dispose();
    if (m_screen) {
        if (m_open)
            m_screen->setSpeedReadingCloser({});
        m_screen->setSpeedReadingPlaying(false);
    }
}

bool ReaderRsvpSession::available(const ReaderScreenController &screen)
{
    if (screen.screenReader() || !screen.hasChapter())
        return false;
    if (!RemoteConfigManager::instance().getBool(QStringLiteral("reader_rsvp_enabled")))
        return false;
    const QString text = screen.content();
    if (text.trimmed().isEmpty())
        return false;
    // Asked on every build of the bars: the script test runs once per distinct text.
    static QString checkedText;
    // Blank text has returned above, so the empty checkedText cannot match and the first call to
    // get here runs the test. Only the latest text is remembered, shared by all screens.
    static bool supported = true;
    if (text != checkedText) {
        checkedText = text;
        supported = rsvpSupportsText(text);
    }
    return supported;
}

// Reads the setting as it is at the moment of the request; without a screen it falls back to 0,
// automatic.
int ReaderRsvpSession::chunkFor(const QString &text) const
{
    return rsvpEffectiveChunk(m_screen ? m_screen->prefs().rsvpChunk : 0, text);
}

// True means that the document was requested, not that flashes are showing: the chapter may still
// turn out to hold nothing to flash. A negative offset counts as none given.
bool ReaderRsvpSession::open(std::optional<int> startOffset)
{
    // Whether it is offered is the callers' question (`available`); an open asked for anyway says why it
    // cannot start.
    if (!m_screen || m_open || !m_screen->hasChapter())
        return false;
    const QString text = m_screen->content();
    if (text.trimmed().isEmpty())
        return false;
    // A translation still arriving would change the words under the reader: it is awaited first.
    if (m_screen->translationPending()) {
        emit m_screen->snackRequested(L10n::rsvpWaitForTranslation());
        return false;
    }
    if (!rsvpSupportsText(text)) {
        emit m_screen->snackRequested(L10n::rsvpScriptUnsupported());
        return false;
    }
    // Without a place to start from, the run starts at the paragraph on screen (taken once the document is in).
    const std::optional<int> offset = startOffset && *startOffset >= 0 ? startOffset : std::nullopt;
    // Has to be set before the request, since arrived() ignores a document that comes while the
    // session is not open.
    m_open = true;
    m_pausedForAd = false;
    m_adOwed = false;
    m_screen->setSpeedReadingCloser([this] { close(); });
    m_text = text;
    m_chapterIdx = m_screen->chapterIdx();
    m_chunkSetting = m_screen->prefs().rsvpChunk;
    // The indicator appears only when building outlasts the delay; arrived() and close() both
    // cancel it.
    m_opening.start(m_clock, std::chrono::milliseconds(kOpeningIndicatorMs), [this] {
        if (!m_open || m_controller || m_openingIndicator)
            return;
        m_openingIndicator = true;
        emit stateChanged();
    });
    // Capturing `this` is sound because m_requests is a member: cancelling or destroying it drops
    // the callback.
    m_requests.request(text, chunkFor(text), [this, offset](RsvpDocument document) { arrived(std::move(document), offset); });
    emit chapterChanged();
    lookUpNextTitle();
    return true;
}

void ReaderRsvpSession::arrived(RsvpDocument document, std::optional<int> startOffset)
{
    if (!m_open)
        return;
    m_opening.cancel();
    m_openingIndicator = false;
    // Nothing to flash (a chapter of pictures only): nothing opens, and nothing is said.
    if (document.isEmpty()) {
        // m_open is still true here, so close() does its full work and emits closed(); with no
        // controller there is no place to show.
        close();
        return;
    }
    // Words flashing over a voice reading the same page: playing speech pauses for the stage.
    if (ReaderSpeech *speech = m_screen ? m_screen->speech() : nullptr;
        speech && speech->state().status == ReaderSpeechState::Status::playing)
        speech->pause();
    // An offset on the gap between words moves forward: with tokens 0..5 and 6..11, offset 5 gives
    // the second, as the first does not end after it.
    const int start = startOffset ? document.tokenAtOffset(*startOffset)
                                  : document.firstTokenOf(m_screen ? m_screen->visibleParagraph() : 0);
    m_controller = new RsvpController(m_clock, std::move(document), start,
                                      m_screen ? m_screen->prefs().rsvpWpm : 300, this);
    connect(m_controller, &RsvpController::changed, this, &ReaderRsvpSession::onControllerChanged);
    // Starting from the current paragraph keeps the first change signal from writing progress
    // before the reader has moved on.
    m_lastParagraph = m_controller->paragraph();
    // The introSeen hook, when set, replaces the stored flag. While the intro is up nothing is
    // scheduled, and start() begins the play.
    m_showIntro = !(introSeen ? introSeen() : rsvpIntroSeen(&AppScope::instance().prefs()));
    emit controllerChanged();
    emit stateChanged();
    if (!m_showIntro)
        playLater();
}

// Everything is checked again when the delay ends, as the session may have closed or the reader
// may have started play by then. The captured controller must still be the current one, so a delay
// left from an earlier run cannot start a later one. After a move to the next chapter, an open
// sheet or a showing ad makes this start lapse; it is not tried again.
void ReaderRsvpSession::playLater(bool afterAdoption)
{
    QPointer<RsvpController> controller = m_controller;
    m_playLater.start(m_clock, std::chrono::milliseconds(kStartDelayMs), [this, controller, afterAdoption] {
        if (afterAdoption && (m_sheetAbove || (m_screen && m_screen->adShowing())))
            return;
        if (m_open && controller && controller == m_controller && !controller->playing() && !controller->finished())
            controller->play();
    });
}

void ReaderRsvpSession::onAdShowingChanged()
{
    if (!m_open || !m_controller || !m_screen)
        return;
    // Only a run this paused goes on after the ad: one the reader had paused stays paused.
    if (m_screen->adShowing()) {
        if (m_controller->playing()) {
            m_pausedForAd = true;
            m_controller->pause();
        }
    } else if (m_pausedForAd) {
        m_pausedForAd = false;
        m_controller->play();
    }
}

// Leaves the intro and plays at once. Clearing m_showIntro first makes a second call do nothing.
void ReaderRsvpSession::start()
{
    if (!m_showIntro || !m_controller)
        return;
    m_showIntro = false;
    emit stateChanged();
    if (markIntroSeen)
        markIntroSeen();
    else
        markRsvpIntroSeen(&AppScope::instance().prefs());
    m_controller->play();
}

void ReaderRsvpSession::close()
{
    if (!m_open)
        return;
    // Cleared before anything else, so a call to close() from one of the steps below returns at
    // once and late callbacks find the session closed.
    m_open = false;
    m_requests.cancel();
    m_playLater.cancel();
    m_rechunk.cancel();
    m_opening.cancel();
    m_openingIndicator = false;
    m_readOnIdx.reset();
    RsvpController *controller = m_controller;
    // The member is emptied and the signals are cut before pausing, so the pause does not run
    // onControllerChanged on a session that is being taken down.
    m_controller = nullptr;
    if (controller) {
        disconnect(controller, nullptr, this, nullptr);
        controller->pause();
        const std::optional<RsvpToken> token = controller->token();
        // m_chapterIdx is the chapter the flashes came from. If the next chapter was still being
        // loaded, this leads back to the old one, where the token's offsets belong.
        if (token && m_screen)
            m_screen->navigation()->showPlace(m_chapterIdx, token->start, token->end);
        // Views still bound to it let go first; it goes after this turn of the event loop.
        controller->dispose();
        controller->deleteLater();
    }
    if (m_screen) {
        m_screen->setSpeedReadingCloser({});
        m_screen->setSpeedReadingPlaying(false);
    }
    m_next = NextState::none;
    // Sent last, when the controller is gone and the screen has been released, so listeners see
    // the finished state.
    emit controllerChanged();
    emit stateChanged();
    emit closed();
}

void ReaderRsvpSession::onControllerChanged()
{
    if (!m_controller || !m_screen)
        return;
    m_screen->setSpeedReadingPlaying(m_controller->playing());
    const bool finished = m_controller->finished();
    const int paragraphs = int(m_controller->document().paragraphs().size());
    const int p = m_controller->paragraph();
    // Progress is written per paragraph, and only while the screen shows the chapter being read:
    // reaching paragraph 5 of 20 writes 0.25.
    if (p != m_lastParagraph && !finished && paragraphs > 0 && m_screen->chapterIdx() == m_chapterIdx)
        m_screen->surfaces()->setProgress(double(p) / paragraphs);
    m_lastParagraph = p;
    // The end of a chapter is handled once, on the change from unfinished to finished, although
    // further change signals may follow. The division above cannot reach 1.0 (the last of 20
    // paragraphs gives 0.95), so the full value is set here.
    if (finished && !m_wasFinished) {
        if (m_screen->chapterIdx() == m_chapterIdx)
            m_screen->surfaces()->setProgress(1.0);
        // Counts the text of the whole chapter, even when the run began in the middle of it.
        m_adOwed = chapterEndOwesAd(m_screen->adsDisabled() || adsDisabledForUser(), currentAdsConfig(),
                                    ReaderAdBudget::instance(), m_controller->document().textChars());
        emit chapterChanged();
        lookUpNextTitle();
    }
    m_wasFinished = finished;
}

// Characters carry over from one chapter to the next through the budget. The carry is written back
// whether or not an ad is owed; with ads off the function returns earlier and the budget stays as
// it was.
bool ReaderRsvpSession::chapterEndOwesAd(bool adsOff, const AdsConfig &config, ReaderAdBudget &budget, int characters)
{
    if (adsOff || !config.adsEnabled || !config.readerInlineEnabled)
        return false;
    ReaderAdCarry carry;
    carry.rsvpCarry = int(budget.rsvpCarryChars);
    const bool owed = rsvpChapterOwesAd(carry, characters, int(config.readerInlineEveryNChars));
    budget.rsvpCarryChars = carry.rsvpCarry;
    return owed;
}

// Counts from the chapter of the run, not the one on screen: of 10 chapters, index 8 has a next
// one and index 9 has none.
bool ReaderRsvpSession::hasNextChapter() const
{
    return m_screen && m_chapterIdx < m_screen->chapterCount() - 1;
}

// Empty while the screen shows a chapter other than the one being read, since its title would
// belong to the wrong text.
QString ReaderRsvpSession::chapterTitle() const
{
    return m_screen && m_screen->chapterIdx() == m_chapterIdx ? m_screen->chapterTitle() : QString();
}

void ReaderRsvpSession::lookUpNextTitle()
{
    if (!hasNextChapter())
        return;
    const int idx = m_chapterIdx + 1;
    fetchTitle(this, m_screen, idx, [this, idx](QString title) {
        // The run may have moved to another chapter while the title was awaited; the answer is
        // then for the wrong chapter and is dropped. An unchanged title sends no signal.
        if (idx != m_chapterIdx + 1 || title == m_nextTitle)
            return;
        m_nextTitle = title;
        emit chapterChanged();
    });
}

// Moves the run to the next chapter while keeping the controller. A second call during the wait
// does nothing, because m_readOnIdx is already set.
void ReaderRsvpSession::readOn()
{
    if (!m_open || m_readOnIdx || !hasNextChapter() || !m_controller || !m_screen)
        return;
    m_controller->pause();
    // Set before navigating, so a chapterChanged sent during goToChapter counts as the awaited
    // chapter and not as new text for the old one.
    m_readOnIdx = m_chapterIdx + 1;
    setNext(NextState::loading);
    m_screen->navigation()->goToChapter(*m_readOnIdx);
    // Called directly for the case that the chapter is already there and no further signal comes.
    // If a signal did the work first, this call either replaces the pending request with an equal
    // one or, with m_readOnIdx reset, finds nothing new to follow.
    onScreenChapterChanged();
}

void ReaderRsvpSession::setNext(NextState next)
{
    if (next == m_next)
        return;
    m_next = next;
    emit stateChanged();
}

// Has two modes: with m_readOnIdx set it waits for that chapter, otherwise it only follows new
// text of the current one. It may run several times for one chapter, as loading goes through its
// states.
void ReaderRsvpSession::onScreenChapterChanged()
{
    if (!m_screen || !m_open)
        return;
    emit chapterChanged();
    if (!m_readOnIdx) {
        followShownText();
        return;
    }
    const int idx = *m_readOnIdx;
    // Only an error of the awaited chapter ends the wait; the finished chapter stays in the
    // controller.
    if (m_screen->statusText() == QLatin1String("error") && m_screen->statusViews()->errorChapterIdx() == idx) {
        m_readOnIdx.reset();
        setNext(NextState::unavailable);
        return;
    }
    // Not ready yet: m_readOnIdx stays set, so the next signal tries again.
    if (!m_screen->hasChapter() || m_screen->chapterIdx() != idx || m_screen->statusText() != QLatin1String("data"))
        return;
    const QString text = m_screen->content();
    if (text.trimmed().isEmpty() || !rsvpSupportsText(text)) {
        m_readOnIdx.reset();
        setNext(NextState::unavailable);
        return;
    }
    m_text = text;
    m_requests.request(text, chunkFor(text), [this, idx](RsvpDocument document) {
        // An empty m_readOnIdx differs from any index, so a document that comes after the wait has
        // ended is dropped here too.
        if (!m_open || !m_controller || m_readOnIdx != idx)
            return;
        m_readOnIdx.reset();
        if (document.isEmpty()) {
            setNext(NextState::unavailable);
            return;
        }
        // The run changes chapter only now that the document is in. Until this point progress,
        // place and title still refer to the old chapter.
        m_chapterIdx = idx;
        m_nextTitle.clear();
        m_adOwed = false;
        m_lastParagraph = 0;
        m_controller->load(std::move(document));
        // Brings the flag in line with the loaded document, so that the end of this chapter counts
        // as a new one.
        m_wasFinished = m_controller->finished();
        setNext(NextState::none);
        emit chapterChanged();
        lookUpNextTitle();
        playLater(true);
    });
}

void ReaderRsvpSession::followShownText()
{
    // The chapter being read shown anew (a translation turned on, the text rules changed): the flashes follow
    // what the page shows, from the same place in the paragraph. Another chapter is not followed here.
    if (!m_controller || !m_screen->hasChapter() || m_screen->chapterIdx() != m_chapterIdx)
        return;
    const QString text = m_screen->content();
    if (text == m_text || text.trimmed().isEmpty())
        return;
    // Remembered at once, so repeated signals with the same text schedule nothing more.
    m_text = text;
    const int idx = m_chapterIdx;
    // After the frame that shows the new text, as a new chunk setting does.
    QTimer::singleShot(0, this, [this, idx] {
        // The run may have closed or moved on before this turn of the event loop.
        if (!m_open || !m_controller || m_chapterIdx != idx)
            return;
        // Takes m_text as it is now: if the text changed twice before this ran, the newest is cut.
        // An empty result leaves the present flashes in place.
        m_requests.request(m_text, chunkFor(m_text), [this, idx](RsvpDocument document) {
            if (m_open && m_controller && m_chapterIdx == idx && !document.isEmpty())
                m_controller->replaceDocument(std::move(document));
        });
    });
}

void ReaderRsvpSession::onScreenPrefsChanged()
{
    // Sent even while closed, since the look depends on the preferences and not on a run.
    emit lookChanged();
    if (!m_screen || !m_open)
        return;
    const int chunk = m_screen->prefs().rsvpChunk;
    // This signal comes for changes to other preferences too; only a new chunk setting needs the
    // text cut again.
    if (chunk == m_chunkSetting)
        return;
    m_chunkSetting = chunk;
    if (!m_controller || m_readOnIdx)
        return;
    // Cut again after this change has been drawn, keeping the place in the paragraph.
    QTimer::singleShot(0, this, [this] {
        if (!m_open || !m_controller)
            return;
        m_requests.request(m_text, chunkFor(m_text), [this](RsvpDocument document) {
            if (m_open && m_controller && !document.isEmpty())
                m_controller->replaceDocument(std::move(document));
        });
    });
}

// Stores the clamped rate and leaves the running controller alone. The wpmWriter hook, when set,
// takes the place of the preferences. Otherwise the update copies the preferences it is handed and
// changes one field, so the other settings keep their values.
void ReaderRsvpSession::storeWpm(int rate)
{
    const int v = clampRsvpWpm(rate);
    if (wpmWriter) {
        wpmWriter(v);
        return;
    }
    ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().updatePrefs([v](const ReaderPrefs &p) {
                                         ReaderPrefs next = p;
                                         next.rsvpWpm = v;
                                         return next;
                                     }),
                                     QStringLiteral("speed-reading rate"));
}

// The flag is set even without a controller; playLater() reads it when a newly loaded chapter is
// about to start by itself.
void ReaderRsvpSession::pauseForSettings()
{
    m_sheetAbove = true;
    if (m_controller)
        m_controller->pause();
}

QString ReaderRsvpSession::nextStateText() const
{
    switch (m_next) {
    case NextState::loading: return QStringLiteral("loading");
    case NextState::unavailable: return QStringLiteral("unavailable");
    // Leaves the switch for the return below, which also answers for a value outside the enum.
    case NextState::none: break;
    }
    return QStringLiteral("none");
}

// Gathers the appearance into one map, which is empty once the screen is gone. The top-level
// colours come from rsvpColorsFor with the chosen accent, while themeColors keeps the background
// and accent of the reader theme itself. Where the text style leaves a value open, Newsreader,
// size 18 and line height 1.5 stand in.
QVariantMap ReaderRsvpSession::look() const
{
    if (!m_screen)
        return {};
    const ReaderPrefs &prefs = m_screen->prefs();
    const ReaderColors theme = ReaderTheme::colorsForPrefs(prefs);
    const ReaderColors c = rsvpColorsFor(theme, prefs.rsvpAccent);
    const ReaderTextStyle style = ReaderTheme::textStyleFor(prefs);
    return {{QStringLiteral("bg"), c.bg},
            {QStringLiteral("text"), c.text},
            {QStringLiteral("textSecondary"), c.textSecondary},
            {QStringLiteral("surface"), c.surface},
            {QStringLiteral("divider"), c.divider},
            {QStringLiteral("accent"), c.accent},
            {QStringLiteral("themeColors"), QVariantMap{{QStringLiteral("bg"), theme.bg}, {QStringLiteral("accent"), theme.accent}}},
            {QStringLiteral("eink"), ReaderTheme::isEink(prefs)},
            {QStringLiteral("showPage"), prefs.rsvpShowPage},
            {QStringLiteral("pivotColour"), prefs.rsvpPivotColour},
            {QStringLiteral("autoNext"), prefs.rsvpAutoNext},
            {QStringLiteral("lensFontSize"), rsvpLensFontSize(prefs.fontSize, prefs.rsvpFontSize)},
            {QStringLiteral("fontFamily"), style.family.isEmpty() ? QStringLiteral("Newsreader") : style.family},
            {QStringLiteral("fontSize"), style.fontSize.value_or(18.0)},
            {QStringLiteral("lineHeight"), style.lineHeight.value_or(1.5)},
            {QStringLiteral("paragraphSpacing"), ReaderTheme::paragraphSpacingFor(prefs.paragraphSpacing)}};
}

// Without a screen the margin name is empty, and the padding is still worked out from the width.
QVariantMap ReaderRsvpSession::insetsAt(double width) const
{
    const ReaderPadding p = ReaderTheme::paddingFor(m_screen ? m_screen->prefs().margin : QString(), width);
    return {{QStringLiteral("left"), p.left}, {QStringLiteral("right"), p.right}};
}
