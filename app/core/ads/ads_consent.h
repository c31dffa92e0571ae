#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

enum class ConsentStatus { Unknown, Required, NotRequired, Obtained };
enum class PrivacyOptionsRequirement { Unknown, Required, NotRequired };

// The advertising consent facility. None exists on this platform; tests may install one.
class ConsentFacility
{
public:
    struct FormError {
        int code = 0;
        QString message;
    };
    virtual ~ConsentFacility() = default;
    virtual bool canRequestAds() = 0;
    virtual ConsentStatus consentStatus() = 0;
    virtual PrivacyOptionsRequirement privacyOptionsRequirement() = 0;
    virtual void showPrivacyOptionsForm(std::function<void(std::optional<FormError>)> done) = 0;
    virtual void reset() = 0;
};

// The user's advertising consent as the facility reports it. Nothing asks the facility at start-up, so
// canRequestAds stays false and no ad of any format is requested.
class AdsConsentService : public QObject
{
    Q_OBJECT
public:
    static AdsConsentService &instance();

    bool canRequestAds() const { return m_canRequestAds; }
    ConsentStatus consentState() const { return m_consentState; }
    PrivacyOptionsRequirement privacyOptionsRequirement() const { return m_requirement; }
    bool isReady() const { return m_ready; }

    void setFacility(ConsentFacility *facility) { m_facility = facility; }
    // Shows the privacy-options form, then reads the state again. Form errors are logged.
    void showPrivacyOptionsForm();
    // Asks the facility to forget the stored consent; the state here changes only at the next refresh.
    void reset();
    void refreshState();

signals:
    // Ads became allowed after the consent step ran.
    void adsAllowed();

private:
    ConsentFacility *m_facility = nullptr;
    bool m_ready = false;
    bool m_canRequestAds = false;
    ConsentStatus m_consentState = ConsentStatus::Unknown;
    PrivacyOptionsRequirement m_requirement = PrivacyOptionsRequirement::Unknown;
};
