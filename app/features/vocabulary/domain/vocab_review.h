#pragma once

#include <QPointF>
#include <QSizeF>

#include "features/dictionary/data/saved_words.h"

#include <QList>
#include <QStringList>
#include <optional>

// How well a saved word is known, from its Leitner box alone.
enum class VocabMastery { fresh, learning, familiar, mastered };
VocabMastery vocabMasteryOf(int box);
// Correct answers of all reviews in whole percent (halves away from zero), 0 without reviews.
int vocabAccuracy(int correct, int reviews);
// The text cut round the first occurrence of the trimmed word at or after `start`, taken literally and
// without regard to case: before, the match and after; the whole text alone when the word is blank or absent.
// The search starts at the sentence so a match inside a lead-in ("From your reading:") is never marked.
QStringList highlightWordSpans(const QString &text, qsizetype start, const QString &word);

// One visit of the flashcard review: the due words loaded once, `again` cards back at the end, the last five
// grades undoable.
class FlashcardSession
{
public:
    static constexpr int kUndoDepth = 5;
    struct Graded {
        SavedWordItem word; // as it was before the grade
        bool requeued = false;
    };

    void load(QList<SavedWordItem> words);
    bool loaded() const { return m_loaded; }
    const QList<SavedWordItem> &queue() const { return m_queue; }
    const SavedWordItem *current() const { return m_queue.isEmpty() ? nullptr : &m_queue.first(); }
    int reviewed() const { return m_reviewed; }
    int known() const { return m_known; }
    int total() const { return m_total; }
    bool canUndo() const { return !m_undo.isEmpty(); }
    // Known grades of all grades, in whole percent.
    int percent() const;

    // Grades the current card at `now`: the graded copy (none with an empty queue).
    std::optional<SavedWordItem> grade(FlashcardGrade grade, const QDateTime &now);
    // Takes back the last grade: the word as it was before it (none with nothing to undo).
    std::optional<SavedWordItem> undo();

private:
    QList<SavedWordItem> m_queue;
    QList<Graded> m_undo;
    int m_reviewed = 0;
    int m_known = 0;
    int m_total = 0;
    bool m_loaded = false;
};

// The swipe deck's gesture: the drag of the top card, and what its release decides.
class SwipeGesture
{
public:
    void drag(double dx, double dy)
    {
        m_dx = dx;
        m_dy = dy;
    }
    double dx() const { return m_dx; }
    double dy() const { return m_dy; }
    // The direction the drag leans to and how far (0..1) it is towards deciding it.
    std::optional<SwipeDir> direction() const { return swipeDirectionOf(m_dx, m_dy); }
    double progress(double width, double height) const { return swipeProgress(m_dx, m_dy, height, width); }
    // The grade the release gives, none when the card snaps back (the drag is reset either way).
    std::optional<FlashcardGrade> release(double vx, double vy, double width, double height);

private:
    double m_dx = 0;
    double m_dy = 0;
};
FlashcardGrade gradeOfSwipe(SwipeDir dir);
// Where a thrown card ends: half a width past either side and a little lower for again and good, above the
// deck for easy.
QPointF swipeThrowTarget(FlashcardGrade grade, QPointF at, QSizeF card);
