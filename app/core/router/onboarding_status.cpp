/*
 * Follows the onboarding row of the database and announces its state through changed.
 * watchDatabase connects a query watcher whose updates go to setRow and whose failures go to
 * setError.
 */
#include "core/router/onboarding_status.h"

#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

OnboardingStatus &OnboardingStatus::instance()
{
    return AppScope::instance().get<OnboardingStatus>();
}

OnboardingStatus::OnboardingStatus() = default;
// Defined here, where QueryWatcherBase is a complete type: the unique_ptr member cannot destroy a
// type that is only declared.
OnboardingStatus::~OnboardingStatus() = default;

void OnboardingStatus::setLoading()
{
    m_loading = true;
    emit changed();
}

void OnboardingStatus::setRow(bool completed)
{
    m_loading = false;
    m_completed = completed;
    emit changed();
}

void OnboardingStatus::setRow(const OnboardingStateLocal &row)
{
    // Stored first, because setRow(bool) emits changed and a listener may read row() at once.
    m_row = row;
    setRow(row.completed);
}

void OnboardingStatus::setError()
{
    m_loading = false;
    emit changed();
}

void OnboardingStatus::watchDatabase()
{
    try {
        auto watcher = DatabaseService::instance().db().watchOnboarding();
        auto *w = watcher.get();
        connect(w, &QueryWatcherBase::updated, this, [this, w] {
            setRow(static_cast<QueryWatcher<OnboardingStateLocal> *>(w)->value());
        });
        connect(w, &QueryWatcherBase::failed, this, [this] { setError(); });
        m_watcher = std::move(watcher);
    } catch (...) {
        logLine(QStringLiteral("Onboarding"), QStringLiteral("no database: ") + describeException(std::current_exception()));
        setError();
    }
}
