/*
 * Plays a token document against a clock. play() sets the deadline to now and calls schedule(),
 * which arms a one-shot timer; the timer calls advance(), which moves to the next token and
 * schedules again until the last one has had its time. Seeking or replacing the document while
 * playing arms the timer afresh. Playing time is gathered in segments that startClock() opens and
 * stopClock() closes, with a running segment added by liveUs().
 */
#include "features/reader/rsvp/rsvp_controller.h"

#include "core/platform/clock.h"

#include <algorithm>
#include <cmath>

int clampRsvpWpm(int rate)
{
    // Rounds first and clamps after: 313 becomes 325, 40 becomes 50 and then 100. Both limits are
    // multiples of 25, so the result is one too.
    return std::clamp(int(std::lround(rate / 25.0)) * 25, 100, 1000);
}

namespace {

double baseTokenMs(const RsvpDocument &document, double weight, int rate)
{
    const double mean = document.meanWeight() > 0.0 ? document.meanWeight() : 1.0;
    // At 300 words per minute a token of mean weight gets 200 ms, and one of twice the mean 400
    // ms. The weight may also be a sum over many tokens, as rsvpMinutesLeft() passes it.
    return 60000.0 / clampRsvpWpm(rate) * weight / mean;
}

} // namespace

int rsvpTokenMs(const RsvpDocument &document, int index, int rate, int ticks)
{
    const RsvpToken &token = document.tokens().at(index);
    // Images weigh 0 in the document, so without this branch they would flash for the 50 ms
    // minimum.
    if (token.isImage)
        return 600;
    double e = baseTokenMs(document, token.weight, rate);
    // A 200 ms token lasts 333 ms at tick 0 and 250 ms at tick 4. At tick 8 the divisor would be
    // 1, so the stretch ends without a jump.
    if (ticks < 8)
        e /= 0.6 + 0.4 * ticks / 8.0;
    return std::max(50, int(std::round(e)));
}

int rsvpMinutesLeft(const RsvpDocument &document, int index, int rate)
{
    if (document.isEmpty() || index >= document.size())
        return 0;
    // Images are added apart because the weight sum holds nothing for them. The slower start is
    // not counted.
    const double ms = baseTokenMs(document, document.weightFrom(index), rate) + 600.0 * document.imagesFrom(index);
    return ms > 0 ? int(std::ceil(ms / 60000.0)) : 0;
}

// Members are initialised in the order of their declaration: m_index reads m_document, not the
// moved parameter, so m_document must stay declared before it.
RsvpController::RsvpController(Clock &clock, RsvpDocument document, int startIndex, int rate, QObject *parent)
    : QObject(parent), m_clock(clock), m_originUs(clock.monotonicUs()), m_document(std::move(document)),
      m_index(m_document.isEmpty() ? 0 : std::clamp(startIndex, 0, m_document.size() - 1)),
      m_wpm(clampRsvpWpm(rate))
{
}

RsvpController::~RsvpController()
{
    m_timer.cancel();
}

qint64 RsvpController::clockUs() const
{
    return m_clock.monotonicUs() - m_originUs;
}

qint64 RsvpController::liveUs() const
{
    return m_segmentStartUs ? clockUs() - *m_segmentStartUs : 0;
}

std::optional<RsvpToken> RsvpController::token() const
{
    if (m_document.isEmpty())
        return std::nullopt;
    return m_document.tokens().at(m_index);
}

QString RsvpController::flashText() const
{
    return m_document.isEmpty() ? QString() : m_document.tokens().at(m_index).text;
}

bool RsvpController::flashRtl() const
{
    if (m_document.isEmpty())
        return false;
    const int p = m_document.tokens().at(m_index).paragraph;
    return p >= 0 && p < m_document.paragraphs().size() && m_document.paragraphs().at(p).rtl;
}

int RsvpController::paragraph() const
{
    return m_document.isEmpty() ? 0 : m_document.tokens().at(m_index).paragraph;
}

std::chrono::microseconds RsvpController::played() const
{
    return std::chrono::microseconds(m_playedUs + liveUs());
}

std::chrono::microseconds RsvpController::playedSinceNudge() const
{
    return std::chrono::microseconds(m_nudgeTotalUs + liveUs() - m_nudgeBaseUs);
}

void RsvpController::notify()
{
    if (!m_disposed)
        emit changed();
}

void RsvpController::startClock()
{
    if (!m_segmentStartUs)
        m_segmentStartUs = clockUs();
}

void RsvpController::stopClock()
{
    if (!m_segmentStartUs)
        return;
    // The same length goes into two totals because load() clears m_playedUs but leaves the nudge
    // total running.
    const qint64 length = clockUs() - *m_segmentStartUs;
    m_playedUs += length;
    m_nudgeTotalUs += length;
    m_segmentStartUs.reset();
}

void RsvpController::schedule()
{
    m_timer.cancel();
    if (m_disposed || !m_playing || m_document.isEmpty())
        return;
    const qint64 ms = rsvpTokenMs(m_document, m_index, m_wpm, m_ticks);
    const qint64 now = clockUs();
    // Adds to the old deadline, not to the present time. If a flash due at 1000 ms ends at 1030, a
    // 200 ms token is still due at 1200 and waits 170 ms.
    m_dueUs += ms * 1000;
    if (m_dueUs < now)
        m_dueUs = now + ms * 1000;
    // Round up so a flash never ends before its deadline.
    const auto wait = std::chrono::milliseconds((m_dueUs - now + 999) / 1000);
    m_timer.start(m_clock, wait, [this] { advance(); });
}

void RsvpController::advance()
{
    if (m_disposed || !m_playing)
        return;
    const RsvpToken &current = m_document.tokens().at(m_index);
    // Words count when their flash has run out, so tokens skipped by a seek add nothing.
    if (!current.isImage)
        m_wordsShown += current.wordCount;
    if (m_index < m_document.size() - 1) {
        ++m_index;
        ++m_ticks;
        schedule();
    } else {
        m_playing = false;
        stopClock();
        m_finished = true;
    }
    notify();
}

void RsvpController::play()
{
    if (m_disposed || m_playing || m_document.isEmpty())
        return;
    // Playing after the end starts over from the first token. seek() clears the flag, so a place
    // chosen after the end is kept.
    if (m_finished) {
        m_finished = false;
        m_index = 0;
    }
    m_playing = true;
    startClock();
    m_ticks = 0;
    // The old deadline dates from before the stop; without this the first flash could be cut
    // short.
    m_dueUs = clockUs();
    schedule();
    notify();
}

void RsvpController::pause()
{
    if (!m_playing)
        return;
    m_playing = false;
    stopClock();
    m_timer.cancel();
    notify();
}

void RsvpController::resume()
{
    if (m_playing)
        return;
    // Steps back a few tokens for context. A finished document skips this, since play() goes to
    // the first token anyway.
    if (!m_finished && !m_document.isEmpty())
        m_index = m_document.resumeFrom(m_index);
    play();
}

void RsvpController::toggle()
{
    if (m_playing)
        pause();
    else
        resume();
}

void RsvpController::seek(int index)
{
    if (m_document.isEmpty())
        return;
    m_index = std::clamp(index, 0, m_document.size() - 1);
    m_finished = false;
    if (m_playing) {
        m_ticks = 0;
        m_dueUs = clockUs();
        schedule();
    }
    notify();
}

void RsvpController::forwardSentence()
{
    if (m_document.isEmpty())
        return;
    seek(std::min(m_document.nextSentence(m_index), m_document.size() - 1));
}

void RsvpController::backSentence()
{
    if (m_document.isEmpty())
        return;
    seek(m_document.previousSentence(m_index));
}

void RsvpController::setWpm(int rate)
{
    const int value = clampRsvpWpm(rate);
    if (value == m_wpm)
        return;
    // The armed timer keeps its wait, so a new rate takes effect from the next token.
    m_wpm = value;
    notify();
}

void RsvpController::load(RsvpDocument document)
{
    m_timer.cancel();
    // Has to run before m_playedUs is cleared, or the open segment would be added to the new
    // chapter's time.
    stopClock();
    m_playing = false;
    m_finished = false;
    m_document = std::move(document);
    m_index = 0;
    m_playedUs = 0;
    m_wordsShown = 0;
    notify();
}

void RsvpController::replaceDocument(RsvpDocument document)
{
    // A copy, taken before m_document is replaced below.
    const std::optional<RsvpToken> current = token();
    int index = 0;
    if (!document.isEmpty() && current && !m_document.paragraphs().isEmpty()) {
        const int p = current->paragraph;
        const RsvpParagraph &old = m_document.paragraphs().at(std::clamp(p, 0, int(m_document.paragraphs().size()) - 1));
        // Token 6 in a paragraph of 8 tokens that starts at 4 gives 0.25; if the new paragraph
        // starts at 10 and has 4 tokens, the index becomes 11.
        const double f = old.tokenCount > 1 ? double(m_index - old.firstToken) / old.tokenCount : 0.0;
        const auto &paragraphs = document.paragraphs();
        const RsvpParagraph &q = paragraphs.at(std::clamp(p, 0, int(paragraphs.size()) - 1));
        index = std::clamp(q.firstToken + int(std::floor(f * q.tokenCount)), q.firstToken,
                           q.firstToken + q.tokenCount - 1);
    }
    m_document = std::move(document);
    m_index = index;
    if (m_playing) {
        // m_ticks is left alone, so playback goes on without a second slow start.
        m_dueUs = clockUs();
        schedule();
    }
    notify();
}

void RsvpController::resetNudge()
{
    // Moves the base and not the total, so it also works during a running segment: 90 s stored and
    // 10 s live set the base to 100 s.
    m_nudgeBaseUs = m_nudgeTotalUs + liveUs();
}

void RsvpController::dispose()
{
    // No method clears this flag. It keeps play() and schedule() from arming the timer and
    // notify() from emitting.
    m_disposed = true;
    m_timer.cancel();
    disconnect(this, &RsvpController::changed, nullptr, nullptr);
}
