/*
 * Resolves the tracking flow on the first request and ignores later ones.
 */
#include "core/analytics/att_service.h"

#include "core/analytics/analytics_service.h"
#include "core/state/app_scope.h"

AttService &AttService::instance()
{
    return AppScope::instance().get<AttService>();
}

void AttService::markFlowSkipped()
{
    if (!m_status)
        markResolved();
}

// The status is stored before the signal goes out, so a slot that calls isResolved or status
// already sees the result.
void AttService::markResolved()
{
    m_status = TrackingAuthorization::NotDetermined;
    AnalyticsService::instance().setUserProperty(QStringLiteral("att_status"), QStringLiteral("not_determined"));
    emit resolved(*m_status);
}

TrackingAuthorization AttFlow::requestWithPrePrompt()
{
    AttService::instance().markFlowSkipped();
    return TrackingAuthorization::Authorized;
}
