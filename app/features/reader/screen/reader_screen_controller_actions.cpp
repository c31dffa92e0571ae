// The reader screen's keys and actions: the screen reader, the reader's shortcuts, which bar
// actions the work offers and why one cannot run and running them.
#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/screen/bars/reader_bar_rules.h"

#include "core/state/novel_key.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/reader_actions.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"

#include <utility>

using namespace ReaderScreenRules;

namespace {

// The handler another area installs for a bar action (its own name where the two differ).
QString hookOf(const QString &action)
{
    return action == QLatin1String("terms") ? QStringLiteral("termRules") : action;
}

} // namespace

// ---- screen reader and keys ----

void ReaderScreenController::setScreenReader(bool on)
{
    if (on == m_screenReader)
        return;
    m_screenReader = on;
    emit screenReaderChanged();
    emit m_bars->changed();
    emit m_gestures->twoFingerSettingsChanged();
}

void ReaderScreenController::pointerActivity()
{
    if (mounted())
        m_readingClock->touch();
}

bool ReaderScreenController::handleKey(int key, int modifiers, bool autoRepeat, bool inTextField)
{
    if (inTextField)
        return false;
    const std::optional<ShortcutChord> chord = ShortcutChord::fromKey(key, Qt::KeyboardModifiers(modifiers));
    if (!chord)
        return false;
    const std::optional<AppShortcut> action =
        ShortcutBindingsNotifier::instance().bindings().actionFor(*chord, ShortcutScope::reader);
    if (!action)
        return false;
    if (m_closeSpeedReading) {
        if (!autoRepeat && (*action == AppShortcut::speedRead || *action == AppShortcut::dismiss)) {
            // Closing clears the closer while it runs: run a copy.
            const std::function<void()> close = m_closeSpeedReading;
            close();
        }
        return true;
    }
    if (autoRepeat && !shortcutInfo(*action).repeatable)
        return true;
    runShortcut(*action);
    return true;
}

bool ReaderScreenController::runShortcut(AppShortcut action)
{
    if (!mounted())
        return false;
    const ReaderChapterState *s = currentState();
    const bool loaded = s && m_session->status() == ReaderScreenSession::Status::data;
    switch (action) {
    case AppShortcut::pageForward:
        emit navCommand(QStringLiteral("forward"));
        return true;
    case AppShortcut::pageBack:
        emit navCommand(QStringLiteral("back"));
        return true;
    case AppShortcut::stepForward:
        emit navCommand(QStringLiteral("stepForward"));
        return true;
    case AppShortcut::stepBack:
        emit navCommand(QStringLiteral("stepBack"));
        return true;
    case AppShortcut::nextChapter:
        goToAdjacentChapter(true);
        return true;
    case AppShortcut::previousChapter:
        goToAdjacentChapter(false);
        return true;
    case AppShortcut::findInBook:
        return runReaderAction(QStringLiteral("search"));
    case AppShortcut::goToChapter:
        if (!loaded)
            return false;
        emit goToChapterDialogRequested(s->chapterIdx + 1, s->chapterCount);
        return true;
    case AppShortcut::contents:
        if (!s)
            return false;
        m_sheets->openChapters();
        return true;
    case AppShortcut::displayOptions:
        if (!s)
            return false;
        m_sheets->openDisplaySettings();
        return true;
    case AppShortcut::fontBigger:
        applyFontStep(1);
        return true;
    case AppShortcut::fontSmaller:
        applyFontStep(-1);
        return true;
    case AppShortcut::toggleToolbars:
        m_bars->toggle();
        return true;
    case AppShortcut::dismiss:
        if (m_bars->visible())
            m_bars->setVisible(false);
        else
            emit leaveRequested();
        return true;
    case AppShortcut::toggleTts:
        m_listening->speak();
        return true;
    case AppShortcut::speedRead:
        if (m_closeSpeedReading) {
            const std::function<void()> close = m_closeSpeedReading;
            close();
            return true;
        }
        return runReaderAction(QStringLiteral("rsvp"));
    default:
        // The application's own actions are not the reader's.
        return false;
    }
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

// ---- bar actions ----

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

QList<ReaderAction> ReaderScreenController::offeredReaderActions() const
{
    QList<ReaderAction> out;
    for (const ReaderAction a : {ReaderAction::bookmark, ReaderAction::comments, ReaderAction::ai, ReaderAction::download,
                                 ReaderAction::tts, ReaderAction::toc, ReaderAction::terms, ReaderAction::ambience,
                                 ReaderAction::search, ReaderAction::story, ReaderAction::rsvp, ReaderAction::display}) {
        // A book or a local novel has no community comments and nothing to download.
        // Until the screen knows what it shows, nothing is taken away.
        if (a == ReaderAction::comments && !familyKey().isEmpty() && !hasCommunityComments(familyKey()))
            continue;
        if ((isBook() || isLocalNovel(m_novelKey)) && a == ReaderAction::download)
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
        m_sheets->openChapters();
        return true;
    }
    if (action == QLatin1String("display")) {
        m_sheets->openDisplaySettings();
        return true;
    }
    if (action == QLatin1String("tts")) {
        m_listening->speak();
        return true;
    }
    if (action == QLatin1String("download")) {
        const ReaderChapterState *s = currentState();
        emit downloadSheetRequested(s->chapterCount, headerInfo(*s).second, s->chapterIdx + 1);
        return true;
    }
    return runAction(hookOf(action));
}


void ReaderScreenController::back()
{
    // Ads are off for every user here, so the exit flow has nothing to show before leaving.
    emit leaveRequested();
}
