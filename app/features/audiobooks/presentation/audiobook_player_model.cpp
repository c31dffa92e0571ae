/*
 * Presents the one audiobook controller to a player view, as plain values, labels and signals, and
 * turns the view's actions into controller tasks. The model is bound to a book key, and its
 * getters read the controller live through mine(), so another book being loaded shows as nothing
 * loaded here. A controller change runs through stateChanged(), which refreshes the cached
 * position and chapter rows before it signals the view. Longer actions are detached coroutines
 * that look at an owner guard after their waits, because the model may be destroyed meanwhile.
 * Downloading again and importing again share one busy mark and finish by closing and reopening
 * the book.
 */
#include "features/audiobooks/presentation/audiobook_player_model.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/sql_reads.h"
#include "core/desktop/file_dialogs.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/router/app_router.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "core/theme/theme_mode.h"
#include "features/audiobooks/presentation/audiobook_player_rules.h"
#include "features/audiobooks/presentation/audiobook_service.h"
#include "features/books/data/book_formats.h"
#include "features/books/domain/local_import_queue.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/tts.h"
#include "shared/components/now_playing.h"
#include "shared/components/ui_switches.h"
#include "l10n/localizations.h"

#include <QMetaMethod>
#include <QUrl>

namespace {

void logModel(const QString &message)
{
    logLine(QStringLiteral("Audiobook"), message);
}

// Runs a controller operation started from a view; its failure is only logged.
void startLogged(QCoro::Task<> task)
{
    // The task is passed as a parameter, not captured: parameters live in the coroutine's frame,
    // while captures would die with the temporary lambda at the first wait. The same holds for the
    // other coroutine lambdas here.
    [](QCoro::Task<> running) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (const std::exception &e) {
            logModel(QStringLiteral("player action failed: ") + QString::fromUtf8(e.what()));
        }
    }(std::move(task));
}

QString sleepChaptersText(int chapters)
{
    const AppLocalizations &l10n = AppLocalizations::of();
    // A count of 1 means stopping when the current chapter ends, hence its own wording.
    return chapters == 1 ? l10n.text(L10n::ttsSleepEndOfChapter) : l10n.text(L10n::ttsSleepChapters, chapters);
}

}  // namespace

AudiobookPlayerModel::AudiobookPlayerModel(QObject *parent)
    : AudiobookPlayerModel(AudiobookService::instance().notifier(), &AudiobookService::instance().fetcher(), parent)
{
}

AudiobookPlayerModel::AudiobookPlayerModel(AudiobookNotifier &notifier, AudiobookPartFetcher *fetcher, QObject *parent)
    : QObject(parent), m_notifier(notifier), m_fetcher(fetcher)
{
    // The page's labels are made when read, the chapter rows when rebuilt: a language chosen while the player
    // stays in the stack re-reads both.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, [this] {
        // Clearing the mark makes rebuildChapters() see a difference and make the rows again in
        // the new language. With no book loaded the mark is empty anyway and there are no rows to
        // translate.
        m_chaptersOf.clear();
        rebuildChapters();
        emit changed();
        emit fetchChanged();
        emit sleepTextChanged();
    });
    connect(&m_notifier, &AudiobookNotifier::stateChanged, this, &AudiobookPlayerModel::stateChanged);
    connect(&m_notifier, &AudiobookNotifier::positionChanged, this, [this](qint64 ms) {
        if (!mine())
            return;
        m_positionMs = ms;
        emit positionChanged();
        // Only a running timer counts down with playback; a held one or one by chapters changes
        // its text through stateChanged().
        if (sleepKind() == SleepRunning)
            emit sleepTextChanged();
    });
    // Without a fetcher fetchLabel() stays empty.
    if (m_fetcher)
        connect(m_fetcher, &AudiobookPartFetcher::stateChanged, this, &AudiobookPlayerModel::fetchChanged);
    if (auto *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
        connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, &AudiobookPlayerModel::colorsChanged);
    // Takes over what the controller holds already, as a book may have been loaded before this
    // model was made.
    stateChanged();
}

namespace {

// One set of hooks shared by all models, created on first use. Until setCatalogRedownload() fills
// it, its functions are empty, so callers test them before calling.
AudiobookPlayerModel::CatalogRedownload &catalogRedownload()
{
    static AudiobookPlayerModel::CatalogRedownload redownload;
    return redownload;
}

} // namespace

AudiobookPlayerModel::~AudiobookPlayerModel()
{
    // An open question is answered no as the player goes, and the download that waited for it ends and
    // clears the busy mark; nobody is told of that any more.
    blockSignals(true);
}

void AudiobookPlayerModel::setCatalogRedownload(CatalogRedownload redownload)
{
    catalogRedownload() = std::move(redownload);
}

void AudiobookPlayerModel::setBookKey(const QString &key)
{
    if (key == m_bookKey)
        return;
    m_bookKey = key;
    // Dropped at once, so the previous book's download offer does not stay while the new book's
    // row is being read.
    m_catalogSource.reset();
    emit bookKeyChanged();
    // The same controller state can mean something else under the new key, so the derived values
    // are all taken again.
    stateChanged();
    findCatalogSource();
}

// Once per book: a book that came from the free catalogue offers to download its audio again.
void AudiobookPlayerModel::findCatalogSource()
{
    if (!catalogRedownload().sourceOf || m_bookKey.isEmpty() || !DatabaseService::instance().isOpen())
        return;
    [](AudiobookPlayerModel *self, QString key) -> QCoro::Task<> {
        const OwnerGuard guard(self);
        try {
            auto reading = DatabaseService::instance().db().select(
                QStringLiteral("SELECT origin, source_url, title, author FROM user_books WHERE book_key = ?"), {SqlValue(key)});
            const QList<SqlRow> rows = co_await reading;
            // The key may have changed during the read; a row for the earlier book must not become
            // the source of the current one.
            if (!guard || rows.isEmpty() || self->m_bookKey != key)
                co_return;
            const QList<SqlValue> &v = rows.first().values();
            // Values are taken by position, so their order must stay that of the columns in the
            // SELECT.
            self->m_catalogSource =
                catalogRedownload().sourceOf(sqlTextOf(v.at(0)), sqlTextOf(v.at(1)), sqlTextOf(v.at(2)), sqlTextOf(v.at(3)));
            if (self->m_catalogSource)
                emit self->changed();
        } catch (const std::exception &e) {
            logModel(QStringLiteral("catalogue source not read: ") + QString::fromUtf8(e.what()));
        }
    }(this, m_bookKey);
}

void AudiobookPlayerModel::downloadAgain()
{
    // The busy mark is shared with importAgain(), which keeps the two from replacing the same
    // book's audio at once.
    if (m_busy || !m_catalogSource || !catalogRedownload().download)
        return;
    m_busy = true;
    emit changed();
    [](AudiobookPlayerModel *self, QString key, QVariantMap source) -> QCoro::Task<> {
        const OwnerGuard guard(self);
        try {
            // The question holds a weak pointer because the download may ask after the model has
            // gone; ask() then answers no.
            const QPointer<AudiobookPlayerModel> asker(self);
            const Question question = [asker](QString title, QString text) {
                return ask(asker, std::move(title), std::move(text));
            };
            auto downloading = catalogRedownload().download(source, question);
            const std::optional<QString> book = co_await downloading;
            // An empty result means no book came of the download, so the loaded one is left as it
            // is.
            if (guard && book) {
                // Closing comes first because open() does nothing for a book already loaded. The
                // close saves the place, and the open returns to it with the new files.
                auto closing = self->m_notifier.close(true);
                co_await closing;
                if (guard) {
                    auto opening = self->m_notifier.open(key);
                    co_await opening;
                }
            }
        } catch (const std::exception &e) {
            logModel(QStringLiteral("download again failed: ") + QString::fromUtf8(e.what()));
        }
        // Reached after a failure too, so that the view does not stay busy.
        if (guard) {
            self->m_busy = false;
            emit self->changed();
        }
    }(this, m_bookKey, *m_catalogSource);
}

QCoro::Task<bool> AudiobookPlayerModel::ask(QPointer<AudiobookPlayerModel> self, QString title, QString text)
{
    // Nobody shows the question (the failure view is gone): no.
    if (!self || !self->isSignalConnected(QMetaMethod::fromSignal(&AudiobookPlayerModel::wholeDownloadQuestion)))
        co_return false;
    // The question is registered before it is signalled, so a receiver that answers straight away
    // already finds its id.
    auto [id, waiter] = self->m_questions.open();
    emit self->wholeDownloadQuestion(id, title, text);
    // The model is not touched after this wait, since it may be gone when the answer comes.
    const bool yes = co_await waiter;
    co_return yes;
}

void AudiobookPlayerModel::answerWholeDownload(int id, bool yes)
{
    m_questions.answer(id, yes);
}

// Whether the loaded book is the one this model shows; an empty key accepts whichever book is
// loaded. When true, active() is not null, which the getters rely on when they dereference it.
bool AudiobookPlayerModel::mine() const
{
    const AudiobookActive *a = m_notifier.active();
    return a && (m_bookKey.isEmpty() || a->track.bookKey == m_bookKey);
}

void AudiobookPlayerModel::stateChanged()
{
    // The count grows within one opening and reads 0 when the book is not loaded. Going from 1 to
    // 2 signals a failure; falling from 2 to 0 does not, but lowers the mark so that the first
    // failure of the next opening counts again.
    const int failures = mine() ? m_notifier.active()->streamFailures : 0;
    const bool rose = failures > m_lastFailures;
    m_lastFailures = failures;
    m_positionMs = mine() ? m_notifier.position() : 0;
    rebuildChapters();
    emit changed();
    emit positionChanged();
    emit sleepTextChanged();
    emit fetchChanged();
    // Sent last, so that a receiver reads values already brought up to date.
    if (rose)
        emit streamFailed();
}

void AudiobookPlayerModel::rebuildChapters()
{
    const AudiobookActive *a = mine() ? m_notifier.active() : nullptr;
    // The rows are identified by book key and chapter count, such as "abc#12". Controller changes
    // like pausing or a new speed leave this mark the same, so the list is not rebuilt under the
    // view.
    const QString of = a ? a->track.bookKey + u'#' + QString::number(a->track.chapters.size()) : QString();
    if (of == m_chaptersOf)
        return;
    // With no book of ours loaded the mark is empty and the rows are cleared.
    m_chaptersOf = of;
    m_chapters.clear();
    if (a) {
        const QString fallback = AppLocalizations::of().text(L10n::ttsPlayerChapterFallback);
        for (const AudiobookChapter &c : a->track.chapters)
            m_chapters.append(QVariantMap{{QStringLiteral("title"), c.title.isEmpty() ? fallback : c.title},
                                          {QStringLiteral("length"), formatAudioDuration(c.endMs - c.startMs)}});
    }
    emit chaptersChanged();
}

AudiobookPlayerModel::Status AudiobookPlayerModel::status() const
{
    if (mine())
        return Active;
    // A failure counts only for the book shown. Anything else, be it an idle controller or another
    // book loaded or failed, reads as loading.
    if (const auto *failed = std::get_if<AudiobookFailed>(&m_notifier.state());
        failed && (m_bookKey.isEmpty() || failed->bookKey == m_bookKey))
        return Failed;
    return Loading;
}

// Meaningful while status() is Failed: the failed book's key is not compared here.
bool AudiobookPlayerModel::missingFile() const
{
    const auto *failed = std::get_if<AudiobookFailed>(&m_notifier.state());
    return failed && failed->failure == AudiobookFailure::missingFile;
}

QString AudiobookPlayerModel::title() const
{
    return mine() ? m_notifier.active()->track.title : QString();
}

QString AudiobookPlayerModel::author() const
{
    return mine() ? m_notifier.active()->track.author.value_or(QString()) : QString();
}

QString AudiobookPlayerModel::coverUrl() const
{
    if (!mine() || !m_notifier.active()->track.coverPath)
        return {};
    return QUrl::fromLocalFile(*m_notifier.active()->track.coverPath).toString();
}

QString AudiobookPlayerModel::heading() const
{
    if (!mine())
        return {};
    const AudiobookActive &a = *m_notifier.active();
    // value() gives an empty chapter for an index out of range, which then falls back to the
    // book's title. The chapter rows use a generic name for an untitled chapter instead.
    const QString chapter = a.track.chapters.value(a.chapterIdx).title;
    return chapter.isEmpty() ? a.track.title : chapter;
}

int AudiobookPlayerModel::chapterIdx() const
{
    return mine() ? m_notifier.active()->chapterIdx : 0;
}

int AudiobookPlayerModel::chapterCount() const
{
    return mine() ? int(m_notifier.active()->track.chapters.size()) : 0;
}

bool AudiobookPlayerModel::playing() const
{
    return mine() && m_notifier.active()->playing;
}

bool AudiobookPlayerModel::buffering() const
{
    return mine() && m_notifier.active()->buffering;
}

double AudiobookPlayerModel::speed() const
{
    return mine() ? m_notifier.active()->speed : 1.0;
}

QString AudiobookPlayerModel::speedLabel() const
{
    return audiobookSpeedLabel(speed());
}

bool AudiobookPlayerModel::speedActive() const
{
    return audiobookSpeedChanged(speed());
}

int AudiobookPlayerModel::streamFailures() const
{
    return mine() ? m_notifier.active()->streamFailures : 0;
}

// Where the current chapter begins on the book's whole timeline; seekInChapter() adds its offset
// to this.
double AudiobookPlayerModel::chapterStartMs() const
{
    if (!mine())
        return 0;
    const AudiobookActive &a = *m_notifier.active();
    return double(a.track.chapters.value(a.chapterIdx).startMs);
}

double AudiobookPlayerModel::chapterLengthMs() const
{
    if (!mine())
        return 1;
    const AudiobookActive &a = *m_notifier.active();
    const AudiobookChapter c = a.track.chapters.value(a.chapterIdx);
    // At least 1, as without a book, so that a view can divide by the length even when a chapter
    // is empty.
    return double(std::max<qint64>(c.endMs - c.startMs, 1));
}

QString AudiobookPlayerModel::fetchLabel() const
{
    if (!m_fetcher || !mine())
        return {};
    const std::optional<AudiobookFetch> fetch = m_fetcher->fetchOf(m_notifier.active()->track.bookKey);
    // No entry means that nothing is being fetched for the book, and the label is empty.
    return fetch ? audiobookFetchLabel(AppLocalizations::of(), *fetch) : QString();
}

AudiobookPlayerModel::SleepKind AudiobookPlayerModel::sleepKind() const
{
    if (!mine() || !m_notifier.active()->sleep)
        return SleepNone;
    const AudiobookSleep &s = *m_notifier.active()->sleep;
    // An end time marks a timer that runs, a stored remainder one held by a pause. With neither,
    // the chapter count decides, and 0 there means no timer.
    if (s.endTime)
        return SleepRunning;
    if (s.leftMs)
        return SleepHeld;
    return s.chaptersLeft > 0 ? SleepChapters : SleepNone;
}

int AudiobookPlayerModel::sleepChaptersLeft() const
{
    return mine() && m_notifier.active()->sleep ? m_notifier.active()->sleep->chaptersLeft : 0;
}

QString AudiobookPlayerModel::sleepLabel() const
{
    switch (sleepKind()) {
    case SleepNone:
        return AppLocalizations::of().text(L10n::ttsPlayerTimer);
    case SleepChapters:
        return sleepChaptersText(sleepChaptersLeft());
    // Running and held timers come here; for both sleepKind() has already found an active book
    // with a timer, so the dereference holds.
    default:
        return formatAudioDuration(
            m_notifier.active()->sleep->remainingMs(AppScope::instance().clock().nowUtc()).value_or(0));
    }
}

QString AudiobookPlayerModel::sleepValueLabel() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    // A timer by chapters is worded here as what is left, unlike in sleepLabel(). With no timer
    // this says off, where sleepLabel() gives the button's name.
    const int chapters = sleepChaptersLeft();
    if (chapters >= 1)
        return chapters == 1 ? l10n.text(L10n::ttsSleepEndOfChapter) : l10n.text(L10n::ttsSleepChaptersLeft, chapters);
    if (sleepKind() == SleepNone)
        return l10n.text(L10n::commonOff);
    return sleepLabel();
}

double AudiobookPlayerModel::sleepMinutes() const
{
    if (sleepKind() != SleepRunning && sleepKind() != SleepHeld)
        return 0;
    const qint64 ms = m_notifier.active()->sleep->remainingMs(AppScope::instance().clock().nowUtc()).value_or(0);
    // Whole seconds first, then minutes: 90500 ms becomes 90 s and so 1.5. The upper bound of 60
    // holds for longer timers too.
    return std::clamp(double(ms / 1000) / 60.0, 0.0, 60.0);
}

QVariantMap AudiobookPlayerModel::colors() const
{
    // Without a prefs notifier the default preferences give the colors, so the map has the same
    // keys either way.
    ReaderPrefs prefs;
    if (auto *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
        prefs = notifier->state();
    const ReaderColors c = ReaderTheme::colorsForPrefs(prefs);
    const ReaderSheetColors &s = ReaderTheme::sheetColorsForPrefs(prefs);
    return {{QStringLiteral("bg"), c.bg},
            {QStringLiteral("text"), c.text},
            {QStringLiteral("textSecondary"), c.textSecondary},
            {QStringLiteral("surface"), c.surface},
            {QStringLiteral("divider"), c.divider},
            {QStringLiteral("accent"), c.accent},
            {QStringLiteral("sheetBg"), s.bg},
            {QStringLiteral("sheetSurface"), s.surface},
            {QStringLiteral("sheetText"), s.text},
            {QStringLiteral("sheetTextSecondary"), s.textSecondary},
            {QStringLiteral("sheetTextTertiary"), s.textTertiary},
            {QStringLiteral("sheetDivider"), s.divider},
            {QStringLiteral("sheetBorder"), s.border},
            {QStringLiteral("sheetAccent"), s.accent}};
}

bool AudiobookPlayerModel::eink() const
{
    ReaderPrefs prefs;
    if (auto *notifier = AppScope::instance().find<ReaderPrefsNotifier>())
        prefs = notifier->state();
    const auto *app = AppScope::instance().find<AppEinkModeNotifier>();
    // Either the reader's own theme or the app-wide mode is enough.
    return ReaderTheme::isEink(prefs) || (app && app->enabled());
}

bool AudiobookPlayerModel::reducedMotion() const
{
    const auto *switches = AppScope::instance().find<UiSwitches>();
    // E-ink implies reduced motion, whatever the animation switch says.
    return eink() || (switches && switches->animationsDisabled());
}

// Opens the book, then optionally jumps and plays, strictly in that order: opening leaves the book
// paused at its saved place, and a jump needs the chapters loaded. A negative chapter keeps the
// saved place.
void AudiobookPlayerModel::start(int chapter, bool autoplay)
{
    [](AudiobookPlayerModel *self, QString key, int chapter, bool autoplay) -> QCoro::Task<> {
        const OwnerGuard guard(self);
        AudiobookNotifier &notifier = self->m_notifier;
        try {
            auto opening = notifier.open(key);
            co_await opening;
            // Looked at after the wait and before the next step, so a model destroyed meanwhile
            // starts no jump or playback.
            if (!guard)
                co_return;
            if (chapter >= 0) {
                auto jumping = notifier.jumpToChapter(chapter);
                co_await jumping;
                if (!guard)
                    co_return;
            }
            if (autoplay) {
                auto playing = notifier.play();
                co_await playing;
            }
        } catch (const std::exception &e) {
            logModel(QStringLiteral("player action failed: ") + QString::fromUtf8(e.what()));
        }
    }(this, m_bookKey, chapter, autoplay);
}

void AudiobookPlayerModel::togglePlay() { startLogged(m_notifier.togglePlay()); }
// The offset counts from the chapter's start: 12000 ms into a chapter that begins at 600000 seeks
// to 612000.
void AudiobookPlayerModel::seekInChapter(double offsetMs) { startLogged(m_notifier.seek(qint64(chapterStartMs()) + std::llround(offsetMs))); }
void AudiobookPlayerModel::seekBy(double deltaMs) { startLogged(m_notifier.seekBy(std::llround(deltaMs))); }
void AudiobookPlayerModel::nextChapter() { startLogged(m_notifier.nextChapter()); }
void AudiobookPlayerModel::previousChapter() { startLogged(m_notifier.previousChapter()); }
void AudiobookPlayerModel::jumpToChapter(int index) { startLogged(m_notifier.jumpToChapter(index)); }
// Snaps to steps of 0.05: 1.23 * 20 = 24.6 rounds to 25, which gives 1.25.
void AudiobookPlayerModel::setSpeed(double speed) { startLogged(m_notifier.setSpeed(std::round(speed * 20.0) / 20.0)); }
void AudiobookPlayerModel::closeBook() { startLogged(m_notifier.close(true)); }

void AudiobookPlayerModel::setSleepMinutes(int minutes)
{
    // Zero or less means switching the timer off.
    if (minutes > 0)
        m_notifier.setSleepMinutes(minutes);
    else
        m_notifier.cancelSleep();
}

void AudiobookPlayerModel::setSleepChapters(int chapters)
{
    // Choosing the count that is left now switches the timer off, so the choice works as a toggle.
    // After a timer of 3 has come down to 2, choosing 2 cancels it and choosing 3 sets it anew.
    if (sleepChaptersLeft() == chapters)
        m_notifier.cancelSleep();
    else
        m_notifier.setSleepAfterChapters(chapters);
}

void AudiobookPlayerModel::cancelSleep() { m_notifier.cancelSleep(); }

void AudiobookPlayerModel::closeScreen()
{
    // The signal goes out whether or not there is a page to return to, so a player shown outside
    // the router's stack can close too.
    emit closeRequested();
    if (auto *router = AppScope::instance().find<AppRouter>(); router && router->canPop())
        router->pop();
}

void AudiobookPlayerModel::openPlayer()
{
    // Goes by the loaded book, not by this model's key, and does nothing when none is loaded.
    if (const AudiobookActive *a = m_notifier.active())
        AppRouter::instance().push(audiobookLocation(a->track.bookKey, std::nullopt, false));
}

void AudiobookPlayerModel::importAgain()
{
    if (m_busy)
        return;
    [](AudiobookPlayerModel *self, QString key) -> QCoro::Task<> {
        const OwnerGuard guard(self);
        try {
            auto picking = FileDialogs::pickFiles(QString(), audioBookExtensions(), false);
            const QStringList files = co_await picking;
            // Nothing was picked: the busy mark is not set yet, so there is nothing to undo.
            if (!guard || files.isEmpty())
                co_return;
            self->m_busy = true;
            emit self->changed();
            LocalImportQueue &queue = LocalImportQueue::instance();
            // The book is reopened only after the queued import has finished, so that the opening
            // reads the imported files.
            auto waiting = queue.waitFor(queue.enqueueFile(ImportFile::fromPath(files.first())));
            co_await waiting;
            // The early returns from here on happen only when the model is gone, so no busy mark
            // is left standing on a living one.
            if (!guard)
                co_return;
            // As in downloadAgain(), the book must be closed first or open() would keep the loaded
            // one.
            auto closing = self->m_notifier.close(true);
            co_await closing;
            if (!guard)
                co_return;
            auto opening = self->m_notifier.open(key);
            co_await opening;
        } catch (const std::exception &e) {
            logModel(QStringLiteral("import again failed: ") + QString::fromUtf8(e.what()));
        }
        if (guard) {
            self->m_busy = false;
            emit self->changed();
        }
    }(this, m_bookKey);
}

// Returns true when the key was used up and false to let it pass on. Keys go through the reader's
// shortcut bindings, so a rebinding made there applies to the player too.
bool AudiobookPlayerModel::handleKey(int key, int modifiers, bool isAutoRepeat)
{
    const std::optional<ShortcutChord> chord = ShortcutChord::fromKey(key, Qt::KeyboardModifiers(modifiers));
    if (!chord)
        return false;
    const std::optional<AppShortcut> action =
        ShortcutBindingsNotifier::instance().bindings().actionFor(*chord, ShortcutScope::reader);
    if (!action)
        return false;
    // Repeats of a held key are swallowed, not passed on, when the action must not repeat.
    if (isAutoRepeat && !shortcutInfo(*action).repeatable)
        return true;
    // Without the book loaded there is nothing to control, but dismissing must still leave a
    // loading or failed player.
    if (!mine()) {
        if (*action != AppShortcut::dismiss)
            return false;
        closeScreen();
        return true;
    }
    // Reader actions get their audio counterparts: the read-aloud toggle plays and pauses, and
    // page and step keys both move by 30 seconds.
    switch (*action) {
    case AppShortcut::toggleTts: togglePlay(); return true;
    case AppShortcut::pageForward:
    case AppShortcut::stepForward: seekBy(30000); return true;
    case AppShortcut::pageBack:
    case AppShortcut::stepBack: seekBy(-30000); return true;
    case AppShortcut::nextChapter: nextChapter(); return true;
    case AppShortcut::previousChapter: previousChapter(); return true;
    case AppShortcut::dismiss: closeScreen(); return true;
    default: return false;
    }
}

QString AudiobookPlayerModel::formatDuration(double ms) const { return formatAudioDuration(qint64(ms)); }
QString AudiobookPlayerModel::speedText(double speed) const { return audiobookSpeedLabel(speed); }

QVariantMap AudiobookPlayerModel::layoutFor(double width, double height) const
{
    // The chapter count takes part in the layout, so a view has to ask again when the chapters
    // change, not just on a resize.
    const AudiobookPlayerLayout l = audiobookPlayerLayout(width, height, chapterCount());
    return {{QStringLiteral("wide"), l.wide},
            {QStringLiteral("panelWidth"), l.panelWidth},
            {QStringLiteral("coverSide"), l.coverSide},
            {QStringLiteral("chapterList"), l.chapterList}};
}

QRectF AudiobookPlayerModel::popupRect(const QRectF &anchor, double cardWidth, double cardHeight, double screenWidth,
                                       double screenHeight) const
{
    // The empty margins mean that no screen edge is reserved here.
    return audiobookPopupRect(anchor, QSizeF(cardWidth, cardHeight), QSizeF(screenWidth, screenHeight), QMarginsF());
}

bool AudiobookPlayerModel::dragDismisses(double velocityY) const { return audiobookDragDismisses(velocityY); }
double AudiobookPlayerModel::chapterScroll(int current) const { return audiobookChapterScroll(current, 52); }
// Uses the same wording as sleepLabel(), so a chip and the timer it sets read alike.
QString AudiobookPlayerModel::sleepChipLabel(int chapters) const { return sleepChaptersText(chapters); }
