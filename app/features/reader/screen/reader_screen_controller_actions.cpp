// The reader screen's bars, keys and actions: showing and hiding the bars, the reader's shortcuts, which bar
// actions the work offers and why one cannot run, running them, and the error view's buttons.
#include "features/reader/screen/reader_screen_controller.h"

#include "features/reader/screen/bars/reader_bar_rules.h"

#include "core/state/novel_key.h"
#include "features/reader/domain/chapter_parse.h"
#include "features/reader/domain/reader_actions.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <utility>

using namespace ReaderScreenRules;

namespace {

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

// The handler another area installs for a bar action (its own name where the two differ).
QString hookOf(const QString &action)
{
    return action == QLatin1String("terms") ? QStringLiteral("termRules") : action;
}

} // namespace

// ---- bars, hover, keys ----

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
    if (m_editingActions || m_pointerOverBars)
        return;
    m_hideBars.start(clock(), std::chrono::milliseconds(kHideBarsMs), [this] {
        if (mounted() && !m_editingActions && !m_pointerOverBars)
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

void ReaderScreenController::onHover(double y, double height, double x)
{
    const std::array<double, 3> at{x, y, height};
    if (std::exchange(m_lastHover, at) == at)
        return;
    // Over a bar nothing moves: the bars stay, and hidden ones do not push the speech bar up under the pointer.
    if (height <= 0 || !inHoverZone(y, height) || m_pointerOverBars)
        return;
    if (barsShown())
        scheduleHide();
    else
        showToolbars();
}

void ReaderScreenController::setPointerOverBars(bool over)
{
    if (over == m_pointerOverBars)
        return;
    m_pointerOverBars = over;
    if (over)
        m_hideBars.cancel();
    else if (barsShown())
        scheduleHide();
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

// ---- the error view ----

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
