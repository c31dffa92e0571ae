/*
 * Keeps the application's start-up stopwatch in the scope and turns its readings into log lines
 * and one event. begin() fixes the zero point, mark() closes consecutive phases, and markDone()
 * notes when parallel steps end. reportFirstFrame() then stops the trace for good, so later marks
 * change nothing.
 */
#include "core/startup/startup_trace.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <algorithm>

namespace {
// Lives in the application scope, on the scope's clock.
struct StartupTraceHolder {
    static std::unique_ptr<StartupTraceHolder> create(AppScope &scope)
    {
        auto holder = std::make_unique<StartupTraceHolder>();
        holder->trace = std::make_unique<StartupTrace>(scope.clock());
        // The process's trace reports through the analytics facade (inert without a backend).
        holder->trace->setEventSink([](const QString &name, const QList<QPair<QString, QVariant>> &params) {
            // The analytics service is looked up when the event is sent, so creating the trace
            // does not create that service.
            AnalyticsService::instance().logEvent(name, params);
        });
        return holder;
    }
    std::unique_ptr<StartupTrace> trace;
};
} // namespace

StartupTrace::StartupTrace(Clock &clock) : m_clock(clock) {}

StartupTrace &StartupTrace::instance()
{
    return *AppScope::instance().get<StartupTraceHolder>().trace;
}

qint64 StartupTrace::reading() const
{
    return m_clock.monotonicMs() - m_startMs;
}

// A repeated label overwrites its earlier time but keeps its place in the list, so each label
// appears once in the report.
void StartupTrace::put(Entries &entries, const QString &label, qint64 ms)
{
    for (auto &entry : entries) {
        if (entry.first == label) {
            entry.second = ms;
            return;
        }
    }
    entries.append({label, ms});
}

void StartupTrace::begin()
{
    // A second call must not move the zero point, and a trace that has reported cannot start
    // again.
    if (m_running || m_reported)
        return;
    m_running = true;
    m_startMs = m_clock.monotonicMs();
}

void StartupTrace::mark(const QString &label)
{
    if (!m_running)
        return;
    const qint64 now = reading();
    // A phase runs from the previous mark, or from begin() for the first one: marks at 120 and 150
    // ms store 120 and 30.
    put(m_phases, label, now - m_lastMark);
    m_lastMark = now;
}

void StartupTrace::markDone(const QString &label)
{
    if (!m_running)
        return;
    // Stored as time since begin(), not as the step's own duration, because parallel steps
    // overlap.
    put(m_resolved, label, reading());
}

void StartupTrace::reportFirstFrame(bool resumedIntoReader)
{
    if (m_reported)
        return;
    m_reported = true;
    // Read before the running flag is cleared; a trace that never began reports 0.
    const qint64 total = m_running ? reading() : 0;
    m_running = false;

    Entries sorted = m_resolved;
    // Ordered by finishing time, with ties left in insertion order. The last entry therefore
    // supplies slowest_step: with a=40 and b=95, that is b with 95.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second < b.second; });

    QStringList phaseTexts;
    for (const auto &[label, ms] : m_phases)
        phaseTexts << label + QStringLiteral(": ") + QString::number(ms);
    QStringList resolvedTexts;
    for (const auto &[label, ms] : sorted)
        resolvedTexts << label + QLatin1Char('=') + QString::number(ms) + QStringLiteral("ms");

    logRaw(QStringLiteral("[startup] first frame at ") + QString::number(total) + QStringLiteral("ms"));
    logRaw(QStringLiteral("[startup]   phases: {") + phaseTexts.join(QStringLiteral(", ")) + QLatin1Char('}'));
    logRaw(QStringLiteral("[startup]   resolved at: ") + resolvedTexts.join(QStringLiteral(", ")));

    QList<QPair<QString, QVariant>> params;
    params.append({QStringLiteral("total_ms"), total});
    params.append({QStringLiteral("resumed_into_reader"), resumedIntoReader});
    // Phase labels become parameter names, so "prefs" is sent as "prefs_ms".
    for (const auto &[label, ms] : m_phases)
        params.append({label + QStringLiteral("_ms"), ms});
    if (!sorted.isEmpty()) {
        params.append({QStringLiteral("slowest_step"), sorted.last().first});
        params.append({QStringLiteral("slowest_step_ms"), sorted.last().second});
    }
    if (m_eventSink) {
        // Fire and forget: analytics never holds up or breaks the start-up.
        try {
            m_eventSink(QStringLiteral("app_start"), params);
        } catch (...) {
        }
    }
}
