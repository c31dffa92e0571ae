/*
 * Caches the consent facility's answers, so callers read the result of the last refresh. With no
 * facility installed, a refresh leaves the cached values as they are.
 */
#include "core/ads/ads_consent.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"

AdsConsentService &AdsConsentService::instance()
{
    return AppScope::instance().get<AdsConsentService>();
}

void AdsConsentService::showPrivacyOptionsForm()
{
    if (!m_facility) {
        logLine(QStringLiteral("AdsConsent"), QStringLiteral("privacy form failed: 0 no consent facility on this platform"));
        return;
    }
    m_facility->showPrivacyOptionsForm([this](std::optional<ConsentFacility::FormError> error) {
        if (error)
            logLine(QStringLiteral("AdsConsent"),
                    QStringLiteral("privacy form failed: %1 %2").arg(error->code).arg(error->message));
        refreshState();
    });
}

void AdsConsentService::reset()
{
    if (m_facility)
        m_facility->reset();
}

void AdsConsentService::refreshState()
{
    if (!m_facility)
        return;
    // Taken before the reads, so that a refresh that merely stays allowed does not signal again.
    const bool disallowedBefore = !m_canRequestAds;
    try {
        // If one of these calls throws a standard exception, the fields not yet assigned keep
        // their previous values and the check below still runs.
        m_canRequestAds = m_facility->canRequestAds();
        m_consentState = m_facility->consentStatus();
        m_requirement = m_facility->privacyOptionsRequirement();
    } catch (const std::exception &e) {
        logLine(QStringLiteral("AdsConsent"), QStringLiteral("state read failed: %1").arg(QString::fromUtf8(e.what())));
    }
    if (disallowedBefore && m_canRequestAds && m_ready)
        emit adsAllowed();
}
