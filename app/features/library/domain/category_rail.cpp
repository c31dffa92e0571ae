/*
 * Turns a finished swipe into a step and the step into a move along the category chips. The first
 * function judges distance and speed and yields -1, 0 or 1; the second applies that step to the
 * selected chip and answers with a new selection, an overflow past the ends, or nothing.
 */
#include "features/library/domain/category_rail.h"

int categorySwipeStep(double distance, double velocity, bool rightToLeft)
{
    const bool forward = distance <= -64 || velocity <= -250;
    const bool back = distance >= 64 || velocity >= 250;
    // Both hold when a drag of -80 ends with a flick back at 300, and the two cancel out.
    if (forward == back)
        return 0;
    const int step = forward ? 1 : -1;
    return rightToLeft ? -step : step;
}

CategorySwipeMove categorySwipeMove(bool hasCategories, const QStringList &railIds,
                                    const std::optional<QString> &selected, int step)
{
    CategorySwipeMove move;
    if (step == 0)
        return move;
    if (!hasCategories) {
        move.kind = CategorySwipeMove::Kind::overflow;
        move.direction = step;
        return move;
    }
    // With ids a and b the sequence is none, a, b. From b, step 1 gives index 3, which equals the
    // size, so the move overflows; from a, step -1 selects none.
    QList<std::optional<QString>> sequence{std::nullopt};
    for (const QString &id : railIds)
        sequence << id;
    const qsizetype at = sequence.indexOf(selected);
    // A selected id that the rail does not show has no neighbours, so nothing moves.
    if (at < 0)
        return move;
    const qsizetype next = at + step;
    if (next < 0 || next >= sequence.size()) {
        move.kind = CategorySwipeMove::Kind::overflow;
        move.direction = step;
        return move;
    }
    move.kind = CategorySwipeMove::Kind::select;
    move.target = sequence.at(next);
    return move;
}
