#pragma once

#include "core/database/tables/generated/onboarding_state_table.h"

#include <QObject>
#include <memory>
#include <optional>

class QueryWatcherBase;

// The onboarding row as the router and the splash gate follow it: loading until the row's first value
// arrives, then the row's completed flag, or an error that may still carry an earlier row. Every new value
// (loading, row or error) is announced.
class OnboardingStatus : public QObject
{
    Q_OBJECT
public:
    static OnboardingStatus &instance();
    OnboardingStatus();
    ~OnboardingStatus() override;

    bool isLoading() const { return m_loading; }
    // The completed flag of the current row; none while there is no row.
    std::optional<bool> completed() const { return m_completed; }
    bool onboarded() const { return m_completed.value_or(false); }
    // The whole row last read (kept through a later error); none before the first one.
    const std::optional<OnboardingStateLocal> &row() const { return m_row; }

    void setLoading();
    void setRow(bool completed);
    void setRow(const OnboardingStateLocal &row);
    // A failed read; an earlier row stays.
    void setError();

    // Follows the onboarding row of the open database; without one the status becomes an error at once.
    void watchDatabase();

signals:
    void changed();

private:
    bool m_loading = true;
    std::optional<bool> m_completed;
    std::optional<OnboardingStateLocal> m_row;
    std::unique_ptr<QueryWatcherBase> m_watcher;
};
