#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The ad switches as the ad views read them: ads are off for every user of this build.
class AdsSwitches : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool adsDisabledForUser READ adsDisabledForUser CONSTANT)
    Q_PROPERTY(bool rewardedAdsDisabled READ rewardedAdsDisabled CONSTANT)
    // The ad-free call to action under an ad: both of its switches in the ads settings.
    Q_PROPERTY(bool adFreeCtaShown READ adFreeCtaShown CONSTANT)
public:
    explicit AdsSwitches(QObject *parent = nullptr) : QObject(parent) {}
    bool adsDisabledForUser() const;
    bool rewardedAdsDisabled() const;
    bool adFreeCtaShown() const;
};
