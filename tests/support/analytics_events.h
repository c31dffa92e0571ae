#pragma once

#include "core/analytics/analytics_service.h"

#include <memory>

// Turns the analytics facade on for a test and keeps every event it passes on, in order.
struct AnalyticsEvents
{
    QList<QPair<QString, AnalyticsParams>> events;

    AnalyticsEvents()
    {
        AnalyticsService::instance().setBackendFactory([this] { return std::make_unique<Sink>(&events); });
        AnalyticsService::instance().init();
    }

    // The events of one name, in the order they were logged.
    QList<AnalyticsParams> named(const QString &name) const
    {
        QList<AnalyticsParams> out;
        for (const auto &event : events)
            if (event.first == name)
                out << event.second;
        return out;
    }

private:
    struct Sink : AnalyticsBackend
    {
        QList<QPair<QString, AnalyticsParams>> *events;
        explicit Sink(QList<QPair<QString, AnalyticsParams>> *sink) : events(sink) {}
        void logEvent(const QString &name, const AnalyticsParams &params) override { events->append({name, params}); }
        void setUserId(const std::optional<QString> &) override {}
        void setUserProperty(const QString &, const std::optional<QString> &) override {}
    };
};
