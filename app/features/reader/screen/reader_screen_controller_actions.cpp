// The reader screen's keys: the screen reader and the reader's shortcuts (the bar actions they run are the
// screen's `actions`).
#include "features/reader/screen/reader_screen_controller.h"

#include "core/state/novel_key.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "core/shortcuts/shortcut_bindings_notifier.h"

#include <utility>

using namespace ReaderScreenRules;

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
        m_navigation->goToAdjacentChapter(true);
        return true;
    case AppShortcut::previousChapter:
        m_navigation->goToAdjacentChapter(false);
        return true;
    case AppShortcut::findInBook:
        // The key searches the chapter on screen: none while one loads or has failed.
        if (!loaded)
            return false;
        return m_actions->runReaderAction(QStringLiteral("search"));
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
        // The topmost thing goes first: a selection (with its toolbar), then the bars, then the reader.
        if (m_surfaces->clearSelection())
            return true;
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
        return m_actions->runReaderAction(QStringLiteral("rsvp"));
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

void ReaderScreenController::back()
{
    // Ads are off for every user here, so the exit flow has nothing to show before leaving.
    emit leaveRequested();
}
