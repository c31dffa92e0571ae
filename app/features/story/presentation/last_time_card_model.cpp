/*
 * Holds the state behind the welcome-back card and words it on demand. `load()` fetches a view for
 * the current inputs, and the getters derive their texts from that view, from a recap written
 * since, and from the state of a run. `catchUp()` has the AI engine write the recap, while
 * `toggleListen()` and `notNow()` drive the speaker. The asynchronous steps check that the model
 * still exists after a wait, then announce their results through the one `changed` signal.
 */
#include "features/story/presentation/last_time_card_model.h"

#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/presentation/story_sheet_model.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/story.h"
#include "l10n/localizations.h"

#include <QDate>

LastTimeCardModel::LastTimeCardModel(QObject *parent) : QObject(parent)
{
    connect(&m_speaker, &StoryRecapSpeaker::changed, this, &LastTimeCardModel::changed);
    // The card's lines are worded when read; a language chosen while the reader stays open rewords them.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LastTimeCardModel::changed);
}

// Returns a reference, so assigning to it sets the day; 0 means no override and the real date is
// used.
int &LastTimeCardModel::todayKeyOverride()
{
    static int key = 0;
    return key;
}

// The date is packed into one number, so 5 March 2024 gives 20240305.
int LastTimeCardModel::todayKey()
{
    return todayKeyOverride() ? todayKeyOverride() : QDate::currentDate().toString("yyyyMMdd").toInt();
}

// Chapter index 0 with a read fraction of 0.0 is hidden even if the view has content; index 0 with
// 0.3 read, or any later chapter, passes on to the emptiness check.
bool LastTimeCardModel::shows(const LastTimeView &view)
{
    // A first visit is no return: nothing counts as read before the chapter opened.
    if (view.horizon.chapterIdx <= 0 && view.horizon.readFraction <= 0.0)
        return false;
    return !view.isEmpty();
}

// A recap written in this session keeps the card up even when the view itself is empty, but the
// first-visit rule still applies to it.
bool LastTimeCardModel::shown() const
{
    if (!m_view)
        return false;
    return shows(*m_view) || (m_freshRecap && !(m_view->horizon.chapterIdx <= 0 && m_view->horizon.readFraction <= 0.0));
}

QString LastTimeCardModel::stoppedText() const
{
    return m_view ? L10n::storyLastTimeStopped(m_view->chapterNumber) : QString();
}

QString LastTimeCardModel::highlight() const
{
    if (!m_view || !m_view->highlight)
        return QString();
    return QStringLiteral("“") + m_view->highlight->trimmed() + QStringLiteral("”");
}

QString LastTimeCardModel::castText() const
{
    if (!m_view || m_view->cast.isEmpty())
        return QString();
    return L10n::storyLastTimeWith(m_view->cast.join(QStringLiteral(", ")));
}

// The fresh recap wins over the stored one. `recapLanguage()` follows the same order, so that a
// text is spoken in the language belonging to it.
QString LastTimeCardModel::recapText() const
{
    if (m_freshRecap)
        return *m_freshRecap;
    return m_view && m_view->storedRecap ? *m_view->storedRecap : QString();
}

QString LastTimeCardModel::recapLanguage() const
{
    if (m_freshRecap)
        return m_freshLang.value_or(QString());
    return m_view && m_view->storyLang ? *m_view->storyLang : QString();
}

QString LastTimeCardModel::listenLength() const
{
    return storyListenLength(recapText());
}

QString LastTimeCardModel::mood() const
{
    if (m_running)
        return QStringLiteral("reading");
    return recapText().isEmpty() ? QStringLiteral("idle") : QStringLiteral("hello");
}

QString LastTimeCardModel::errorText() const
{
    return m_failure ? storyFailureText(m_failure) : QString();
}

// Before the first report there are no counts, and 0 of 0 asks for the wording without a counter.
QString LastTimeCardModel::progressText() const
{
    return m_progress ? storyProgressText(m_progress->first, m_progress->second) : storyProgressText(0, 0);
}

double LastTimeCardModel::progressValue() const
{
    return storyProgressValue(m_progress);
}

bool LastTimeCardModel::canListen() const
{
    return StoryUiHooks::instance().canSpeak();
}

// The offer goes away once there is a recap or while one is being written. After a failed run it
// comes back, because the recap is still empty and `m_running` is false again.
bool LastTimeCardModel::offersCatchUp() const
{
    return m_view && storySoFarRemoteEnabled() && recapText().isEmpty() && !m_view->sessionChapters.isEmpty()
        && !m_running;
}

void LastTimeCardModel::load()
{
    loadView();
}

QCoro::Task<> LastTimeCardModel::loadView()
{
    const OwnerGuard self(this);
    const int today = todayKey();
    try {
        auto loading = lastTimeViewFor(LastTimeQuery{m_chapterIdx, m_content, m_familyKey, m_scrollShare}, today);
        LastTimeView view = co_await loading;
        // The card may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        m_view = std::move(view);
        emit changed();
    } catch (const std::exception &e) {
        // No card then.
        logLine(QStringLiteral("StorySoFar"), QStringLiteral("last time: ") + QString::fromUtf8(e.what()));
    }
}

void LastTimeCardModel::catchUp()
{
    if (m_running || !m_view)
        return;
    if (!StoryUiHooks::instance().isAiReady()) {
        emit aiSettingsRequested();
        return;
    }
    writeRecap();
}

QCoro::Task<> LastTimeCardModel::writeRecap()
{
    const OwnerGuard self(this);
    // Set before the first wait, so a second `catchUp()` meanwhile returns early.
    m_running = true;
    m_failure = nullptr;
    m_progress.reset();
    emit changed();
    // A copy, because another `load()` can replace `m_view` while this coroutine is suspended.
    const LastTimeView view = *m_view;
    try {
        auto making = storyAiFor(m_familyKey, view.horizon);
        const std::shared_ptr<StoryAi> engine = co_await making;
        if (!self)
            co_return;
        // The engine keeps calling the progress callback during the run, so the callback holds a
        // weak pointer and does nothing once the card is gone.
        QPointer<LastTimeCardModel> guard(this);
        const auto progress = [guard](int done, int total) {
            if (!guard)
                return;
            guard->m_progress = qMakePair(done, total);
            emit guard->changed();
        };
        auto writing = engine->lastTime(view.sessionChapters, progress);
        const std::optional<QString> text = co_await writing;
        if (!self)
            co_return;
        // No text is not treated as a failure: the card keeps the recap it had and shows no error.
        if (text) {
            m_freshRecap = text;
            m_freshLang = engine->lang();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self)
            co_return;
        m_failure = failure;
    }
    m_running = false;
    emit changed();
}

void LastTimeCardModel::toggleListen()
{
    m_speaker.toggle(recapText(), recapLanguage());
}

void LastTimeCardModel::notNow()
{
    dismiss();
}

QCoro::Task<> LastTimeCardModel::dismiss()
{
    const OwnerGuard self(this);
    auto stopping = m_speaker.stop();
    // The signal waits until speech has stopped, so a listener that removes the card on
    // `dismissed()` does not cut the stop short.
    co_await stopping;
    if (self)
        emit dismissed();
}
