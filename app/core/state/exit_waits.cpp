#include "core/state/exit_waits.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

ExitWaits::~ExitWaits() = default;

std::unique_ptr<ExitWaits> ExitWaits::create(AppScope &)
{
    return std::make_unique<ExitWaits>();
}

void ExitWaits::prune()
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.owned && !e.owner; }),
                    m_entries.end());
}

void ExitWaits::add(const QObject *owner, std::function<void()> end)
{
    AppScope &scope = AppScope::instance();
    if (scope.isResetting() || !end)
        return;
    ExitWaits &waits = scope.get<ExitWaits>();
    // Owners come and go (an engine per Listen): the registrations of those gone are dropped as new ones come.
    waits.prune();
    waits.m_entries.push_back(Entry{QPointer<const QObject>(owner), owner != nullptr, std::move(end)});
}

bool ExitWaits::ending()
{
    const AppScope &scope = AppScope::instance();
    if (scope.isResetting())
        return true;
    const ExitWaits *waits = scope.find<ExitWaits>();
    return waits && waits->m_ending;
}

void ExitWaits::endAll()
{
    AppScope &scope = AppScope::instance();
    ExitWaits *waits = scope.find<ExitWaits>();
    if (!waits) {
        if (scope.isResetting())
            return;
        waits = &scope.get<ExitWaits>();
    }
    if (std::exchange(waits->m_ending, true))
        return;
    // By index: an end may register another (a waiter that resumes at once and starts the next step).
    for (std::size_t i = 0; i < waits->m_entries.size(); ++i) {
        const Entry entry = waits->m_entries[i];
        if (entry.owned && !entry.owner)
            continue;
        try {
            entry.end();
        } catch (...) {
            logLine(QStringLiteral("ExitWaits"), QStringLiteral("ending a wait failed: ") + describeException(std::current_exception()));
        }
    }
    waits->m_entries.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
