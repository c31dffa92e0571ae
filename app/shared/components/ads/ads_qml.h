#pragma once

#include "core/ads/inline_ad_loaders.h"

#include <QObject>
#include <QColor>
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

// The inline banner view's load: "portrait" or "landscape" and the screen width; `loaded` with the platform size.
class InlineBannerSlot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(int adWidth READ adWidth NOTIFY changed)
    Q_PROPERTY(int adHeight READ adHeight NOTIFY changed)
    Q_PROPERTY(QString loadedOrientation READ loadedOrientation NOTIFY changed)
public:
    explicit InlineBannerSlot(QObject *parent = nullptr);
    Q_INVOKABLE void load(const QString &orientation, double width);
    bool loaded() const { return m_loader.isLoaded(); }
    int adWidth() const { return m_loader.adSize() ? m_loader.adSize()->width() : 0; }
    int adHeight() const { return m_loader.adSize() ? m_loader.adSize()->height() : 0; }
    QString loadedOrientation() const;
signals:
    void changed();

private:
    InlineBannerLoader m_loader;
};

// The native card's load, on the theme's surface colour.
class NativeAdSlot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
public:
    explicit NativeAdSlot(QObject *parent = nullptr);
    Q_INVOKABLE void load(const QColor &background);
    bool loaded() const { return m_loader.isLoaded(); }
signals:
    void changed();

private:
    NativeCardLoader m_loader;
};
