#include "shared/components/strip_anchor.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"

#include <QQmlEngine>

std::unique_ptr<StripAnchor> StripAnchor::create(AppScope &)
{
    return std::unique_ptr<StripAnchor>(new StripAnchor());
}

StripAnchor &StripAnchor::instance()
{
    return AppScope::instance().get<StripAnchor>();
}

StripAnchor *StripAnchor::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<StripAnchor>();
}

void StripAnchor::record(const QRectF &sceneRect)
{
    m_rect = sceneRect;
    m_recordedAtUs = AppScope::instance().clock().monotonicUs();
}

std::optional<QRectF> StripAnchor::take()
{
    const std::optional<QRectF> rect = m_rect;
    m_rect.reset();
    if (!rect || AppScope::instance().clock().monotonicUs() - m_recordedAtUs >= 2'000'000)
        return std::nullopt;
    return rect;
}

QRectF StripAnchor::takeRect()
{
    return take().value_or(QRectF());
}
