/*
 * Works out a flashcard's next box and due time from its grade, and reads drags and flings as
 * swipe directions; swipeProgress and resolveSwipe both rely on swipeDirectionOf, so the progress
 * shown and the final direction follow one rule.
 */
#include "features/dictionary/domain/review_schedule.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 kDay = 86400;

SrsSchedule promote(int box, const QDateTime &now)
{
    static constexpr int kIntervalDays[] = {1, 3, 7, 14, 30};
    // Checked before the clamp: good on box 5 or easy on box 4 arrives as 6 and must retire, not
    // fall back to 30 days.
    if (box > 5)
        return {6, std::nullopt};
    const int b = std::clamp(box, 1, 5);
    return {b, now.addSecs(kIntervalDays[b - 1] * kDay)};
}

} // namespace

SrsSchedule nextSchedule(int box, FlashcardGrade grade, const QDateTime &now)
{
    switch (grade) {
    case FlashcardGrade::again:
        return {1, now.addSecs(600)};
    case FlashcardGrade::good:
        return promote(box + 1, now);
    case FlashcardGrade::easy:
        return promote(box > 0 ? box + 2 : 2, now);
    }
    return {box, std::nullopt};
}

std::optional<SwipeDir> swipeDirectionOf(double dx, double dy)
{
    if (dx == 0 && dy == 0)
        return std::nullopt;
    // A tie counts as sideways, so (10, -10) is right.
    if (std::abs(dx) >= std::abs(dy))
        return dx > 0 ? SwipeDir::right : SwipeDir::left;
    if (dy < 0)
        return SwipeDir::up;
    return std::nullopt;
}

double swipeProgress(double dx, double dy, double height, double width)
{
    const std::optional<SwipeDir> dir = swipeDirectionOf(dx, dy);
    if (!dir || height <= 0 || width <= 0)
        return 0;
    const double p = *dir == SwipeDir::up ? -dy / (0.25 * height) : std::abs(dx) / (0.35 * width);
    return std::clamp(p, 0.0, 1.0);
}

std::optional<SwipeDir> resolveSwipe(double dx, double dy, double height, double vx, double vy, double width)
{
    // A fast downward fling answers none here, even when the offset alone would decide.
    if (std::max(std::abs(vx), std::abs(vy)) >= 800)
        return swipeDirectionOf(vx, vy);
    if (swipeProgress(dx, dy, height, width) >= 1)
        return swipeDirectionOf(dx, dy);
    return std::nullopt;
}
