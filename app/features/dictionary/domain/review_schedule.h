#pragma once

#include <QDateTime>
#include <optional>

// Flashcard grades and swipe directions, in the review screen's order.
enum class FlashcardGrade { again, good, easy };
enum class SwipeDir { left, right, up };

// A Leitner box (0 never reviewed, 1 to 5 scheduled, 6 retired) and its next review.
struct SrsSchedule {
    int box = 0;
    std::optional<QDateTime> dueAt;
    bool operator==(const SrsSchedule &) const = default;
};

// again: box 1 in 10 minutes; good: one box up; easy: two up (box 2 from a new word). Past box 5 the word
// retires (box 6, never due). Boxes 1 to 5 are due 1, 3, 7, 14 and 30 days after the grade.
SrsSchedule nextSchedule(int box, FlashcardGrade grade, const QDateTime &now);

// The direction of a drag (dy negative upwards): none when still or dragged down.
std::optional<SwipeDir> swipeDirectionOf(double dx, double dy);
// How far a drag is towards deciding its direction: a quarter of the height up, 35 % of the width sideways.
double swipeProgress(double dx, double dy, double height, double width);
// The direction a drag ends in: a fling of 800 px/s decides by its velocity, else a full drag by its offset.
std::optional<SwipeDir> resolveSwipe(double dx, double dy, double height, double vx, double vy, double width);
