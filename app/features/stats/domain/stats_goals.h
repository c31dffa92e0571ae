#pragma once

#include "features/stats/domain/stats_history.h"

#include <QList>
#include <algorithm>
#include <QString>
#include <optional>

// One personal reading goal: minutes a day or chapters a week (Monday to today). A marker only.
struct GoalProgress {
    qint64 done = 0;
    QString kind;
    int target = 0;
    double fraction() const { return target > 0 ? std::clamp(double(done) / double(target), 0.0, 1.0) : 0.0; }
    bool reached() const { return fraction() >= 1.0; }
};

// None while goals are off, without a goal or a history.
std::optional<GoalProgress> statsGoalProgress(bool enabled, const QString &kind, int target,
                                              const StatsHistory *history, const QDate &today);
// The targets offered for a kind, and the target a newly chosen kind starts with.
QList<int> goalTargetChoices(const QString &kind);
int goalDefaultTarget(const QString &kind);
