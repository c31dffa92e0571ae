#pragma once

#include <QCoro/QCoroTask>
#include <functional>

class AppDatabase;

// Makes up to three random library novels look as if new chapters had arrived: their counts grow by 1 to 5
// and each gets the new-chapter notice a real update check would record. For the developer tools.
class NotificationSimulator
{
public:
    // `draw(n)` gives a whole number in [0, n); the default is an unseeded generator.
    explicit NotificationSimulator(AppDatabase &db, std::function<int(int)> draw = {});
    // The number of novels bumped (0 for an empty library). Errors end the run as they come.
    QCoro::Task<int> simulateNewChapters();

private:
    AppDatabase &m_db;
    std::function<int(int)> m_draw;
};
