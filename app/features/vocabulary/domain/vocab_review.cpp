/*
 * Holds the rules of a flashcard visit: mastery bands, percentages, the card queue with its undo
 * history, and what a swipe means. Grading takes the front card off the queue and records its
 * earlier state, and undo reverses exactly that step, newest first. The functions outside the two
 * classes keep no state.
 */
#include "features/vocabulary/domain/vocab_review.h"

#include <algorithm>
#include <cmath>

VocabMastery vocabMasteryOf(int box)
{
    // Bands by box: below 1 fresh, 1 and 2 learning, 3 to 5 familiar, 6 and up mastered.
    if (box < 1)
        return VocabMastery::fresh;
    if (box <= 2)
        return VocabMastery::learning;
    if (box <= 5)
        return VocabMastery::familiar;
    return VocabMastery::mastered;
}

int vocabAccuracy(int correct, int reviews)
{
    return reviews > 0 ? int(std::lround(double(correct) / double(reviews) * 100.0)) : 0;
}

QStringList highlightWordSpans(const QString &text, qsizetype start, const QString &word)
{
    const QString needle = word.trimmed();
    if (needle.isEmpty())
        return {text};
    const qsizetype at = text.indexOf(needle, std::clamp<qsizetype>(start, 0, text.size()), Qt::CaseInsensitive);
    if (at < 0)
        return {text};
    return {text.left(at), text.mid(at, needle.size()), text.mid(at + needle.size())};
}

void FlashcardSession::load(QList<SavedWordItem> words)
{
    m_queue = std::move(words);
    // Fixed at loading, so cards that are put back do not raise it.
    m_total = int(m_queue.size());
    m_loaded = true;
}

int FlashcardSession::percent() const
{
    return m_reviewed > 0 ? int(std::lround(double(m_known) / double(m_reviewed) * 100.0)) : 0;
}

std::optional<SavedWordItem> FlashcardSession::grade(FlashcardGrade grade, const QDateTime &now)
{
    if (m_queue.isEmpty())
        return std::nullopt;
    const SavedWordItem before = m_queue.takeFirst();
    const SavedWordItem graded = before.graded(grade, now);
    ++m_reviewed;
    if (grade == FlashcardGrade::again)
        m_queue.append(graded);
    else
        ++m_known;
    m_undo.append(Graded{before, grade == FlashcardGrade::again});
    // A sixth grade pushes out the oldest record.
    while (m_undo.size() > kUndoDepth)
        m_undo.removeFirst();
    return graded;
}

std::optional<SavedWordItem> FlashcardSession::undo()
{
    if (m_undo.isEmpty())
        return std::nullopt;
    const Graded last = m_undo.takeLast();
    if (!last.requeued) {
        --m_known;
    } else {
        // Searched from the end, where grade() appended the copy: [A, B] graded again is [B, A'],
        // and undo drops A' and puts the old A in front.
        for (qsizetype i = m_queue.size() - 1; i >= 0; --i) {
            if (m_queue[i].id == last.word.id) {
                m_queue.removeAt(i);
                break;
            }
        }
    }
    --m_reviewed;
    m_queue.prepend(last.word);
    return last.word;
}

FlashcardGrade gradeOfSwipe(SwipeDir dir)
{
    switch (dir) {
    case SwipeDir::left: return FlashcardGrade::again;
    case SwipeDir::right: return FlashcardGrade::good;
    case SwipeDir::up: return FlashcardGrade::easy;
    }
    // Reached only by a value outside the enum.
    return FlashcardGrade::good;
}

QPointF swipeThrowTarget(FlashcardGrade grade, QPointF at, QSizeF card)
{
    // For a 300 by 400 card at (150, 20), good ends at (450, 60) and easy at (150, -560).
    switch (grade) {
    case FlashcardGrade::again: return {-1.5 * card.width(), at.y() + 0.1 * card.height()};
    case FlashcardGrade::good: return {1.5 * card.width(), at.y() + 0.1 * card.height()};
    case FlashcardGrade::easy: return {at.x(), -1.4 * card.height()};
    }
    return at;
}

std::optional<FlashcardGrade> SwipeGesture::release(double vx, double vy, double width, double height)
{
    // Resolved before the drag is cleared. resolveSwipe takes the height ahead of the velocities
    // and the width last, and as all are doubles a swap would still compile.
    const std::optional<SwipeDir> dir = resolveSwipe(m_dx, m_dy, height, vx, vy, width);
    m_dx = 0;
    m_dy = 0;
    if (!dir)
        return std::nullopt;
    return gradeOfSwipe(*dir);
}
