/*
 * Turns the controller's notifications, key presses and gestures into the state of the reading
 * stage and into requests to start, close or read on. Notifications arrive in changed(), which
 * compares the controller with the remembered m_wasPlaying and m_wasFinished, so that hints and
 * the countdown react to transitions rather than to each flash. User input goes the other way,
 * straight to the controller, unless the intro or a card is up and takes it first.
 */
#include "features/reader/rsvp/views/rsvp_stage_model.h"

#include "core/state/app_scope.h"
#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/views/rsvp_view_rules.h"

namespace {

// Twenty minutes of play since the last hint.
constexpr std::chrono::microseconds kRestEyesAfter{1'200'000'000};

} // namespace

RsvpStageModel::RsvpStageModel(QObject *parent) : QObject(parent)
{
    connect(this, &RsvpStageModel::inputsChanged, this, &RsvpStageModel::stateChanged);
}

RsvpStageModel::~RsvpStageModel()
{
    // The pending tick captures this object, so it must not outlive it.
    m_countdownTimer.cancel();
}

Clock &RsvpStageModel::clock() const
{
    return m_clock ? *m_clock : AppScope::instance().clock();
}

QObject *RsvpStageModel::controllerObject() const
{
    return m_controller.get();
}

void RsvpStageModel::setController(QObject *controller)
{
    if (!m_controller.set(controller, this, [this] { changed(); }))
        return;
    // Taking over the new controller's state as already seen means that a chapter finished before
    // it was attached starts no countdown.
    m_wasPlaying = playing();
    m_wasFinished = finished();
    emit controllerChanged();
    emit stateChanged();
}

bool RsvpStageModel::playing() const
{
    return m_controller && !m_controller->disposed() && m_controller->playing();
}

bool RsvpStageModel::finished() const
{
    return m_controller && !m_controller->disposed() && m_controller->finished();
}

bool RsvpStageModel::cardUp() const
{
    return finished() || m_nextState != QLatin1String("none");
}

QVariantMap RsvpStageModel::figures() const
{
    if (!m_controller)
        return {{QStringLiteral("shown"), false}};
    const RsvpChapterFigures f = rsvpChapterFigures(m_controller->wordsShown(), m_controller->played());
    return {{QStringLiteral("shown"), f.shown},
            {QStringLiteral("words"), f.words},
            {QStringLiteral("minutes"), f.minutes},
            {QStringLiteral("rate"), f.rate}};
}

void RsvpStageModel::changed()
{
    if (!m_controller || m_controller->disposed())
        return;
    const bool nowPlaying = m_controller->playing();
    const bool nowFinished = m_controller->finished();
    const bool wasPlaying = m_wasPlaying;
    const bool wasFinished = m_wasFinished;
    const bool wasResting = m_restEyes;
    // The hint waits for a pause: it never interrupts play and does not come up when play stops
    // because the chapter ended.
    if (m_wasPlaying && !nowPlaying && !nowFinished && m_controller->playedSinceNudge() >= kRestEyesAfter) {
        m_restEyes = true;
        m_controller->resetNudge();
    }
    if (nowPlaying)
        m_restEyes = false;
    m_wasPlaying = nowPlaying;
    if (nowFinished && !m_wasFinished)
        startCountdown();
    // Leaving the end, for instance by going back a sentence, also forgets the hold, so the next
    // finish can count down again.
    if (!nowFinished && m_wasFinished) {
        stopCountdown();
        m_held = false;
    }
    m_wasFinished = nowFinished;
    // A new flash alone changes nothing the stage's layers depend on: nothing of them is evaluated again.
    if (nowPlaying != wasPlaying || nowFinished != wasFinished || m_restEyes != wasResting)
        emit stateChanged();
}

void RsvpStageModel::startCountdown()
{
    stopCountdown();
    if (m_autoNext && m_hasNext && !m_held) {
        m_countdown = 3;
        armTick();
    }
}

void RsvpStageModel::stopCountdown()
{
    m_countdownTimer.cancel();
    m_countdown = 0;
}

void RsvpStageModel::armTick()
{
    // Each tick arms the next. From 3 the state is announced at 2, 1 and 0, and the request to
    // read on follows the last one, three seconds after the start.
    m_countdownTimer.start(clock(), std::chrono::seconds(1), [this] {
        --m_countdown;
        if (m_countdown <= 0) {
            m_countdown = 0;
            emit stateChanged();
            emit readOnRequested();
            return;
        }
        emit stateChanged();
        armTick();
    });
}

void RsvpStageModel::hold()
{
    if (m_countdown <= 0)
        return;
    m_countdownTimer.cancel();
    // Remembered until the chapter is no longer finished, so startCountdown stays off for this
    // ending.
    m_held = true;
    m_countdown = 0;
    emit stateChanged();
}

void RsvpStageModel::step(int delta)
{
    if (!m_controller)
        return;
    m_controller->setWpm(m_controller->wpm() + delta);
    // Reads the rate back from the controller, so the signal carries what it holds now, not the
    // sum that was asked for.
    emit wpmChanged(m_controller->wpm());
}

// Returns true when the key was used up. While the intro is up, keys other than the start keys and
// Escape are refused and do not reach the controller.
bool RsvpStageModel::key(int key)
{
    if (m_showIntro) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            emit startRequested();
            return true;
        }
        // The intro's own tile says Escape closes: it closes speed reading from the intro too.
        if (key == Qt::Key_Escape) {
            emit closeRequested();
            return true;
        }
        return false;
    }
    switch (key) {
    case Qt::Key_Escape:
        emit closeRequested();
        return true;
    case Qt::Key_Space:
        // With a card up, Space does not toggle play; it is used up even when there is nothing to
        // read on to.
        if (cardUp()) {
            if (canReadOn())
                emit readOnRequested();
        } else if (m_controller) {
            m_controller->toggle();
        }
        return true;
    case Qt::Key_Left:
        if (m_controller)
            m_controller->backSentence();
        return true;
    case Qt::Key_Right:
        if (m_controller)
            m_controller->forwardSentence();
        return true;
    case Qt::Key_Up:
        step(25);
        return true;
    case Qt::Key_Down:
        step(-25);
        return true;
    default:
        return false;
    }
}

void RsvpStageModel::tap(int token)
{
    if (m_showIntro || !m_controller)
        return;
    // A tap on a card only stops its countdown.
    if (cardUp()) {
        hold();
        return;
    }
    // Picking a flash needs a paused, visible page and a flash other than the current one. A token
    // of -1 or the current flash falls through to the plain toggle. The seek precedes play so that
    // reading resumes at the picked flash.
    if (!playing() && m_showPage && token >= 0 && token != m_controller->index()) {
        m_controller->seek(token);
        m_controller->play();
        return;
    }
    m_controller->toggle();
}

void RsvpStageModel::dragStart()
{
    m_dragDy = 0;
    // 300 stands in as the starting rate when there is no controller.
    m_dragStartWpm = m_controller ? m_controller->wpm() : 300;
    m_adjusting = true;
    emit stateChanged();
}

void RsvpStageModel::dragUpdate(double dy)
{
    if (!m_adjusting)
        return;
    // The rate is worked out from the whole distance and the starting rate, so rounding does not
    // add up: three moves of -10 count as one of -30.
    m_dragDy += dy;
    const int rate = rsvpDragRate(m_dragStartWpm, m_dragDy);
    if (m_controller && rate != m_controller->wpm()) {
        emit tick();
        m_controller->setWpm(rate);
    }
}

void RsvpStageModel::dragEnd()
{
    if (!m_adjusting)
        return;
    m_adjusting = false;
    emit stateChanged();
    // Changes made during the drag are announced once, here, and not at all if the rate ended
    // where it began.
    if (m_controller && m_controller->wpm() != m_dragStartWpm)
        emit wpmChanged(m_controller->wpm());
}

void RsvpStageModel::fling(double velocityX)
{
    if (m_showIntro || cardUp() || !m_controller)
        return;
    const int step = rsvpFlingStep(velocityX);
    // A step of 0 means no move, so there is no tick either.
    if (step == 0)
        return;
    emit tick();
    if (step > 0)
        m_controller->forwardSentence();
    else
        m_controller->backSentence();
}
