#pragma once

#include <QSize>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// The advertising platform the managers talk to. This platform has none: the managers hold a null provider
// and every load ends before reaching one (the user switch and the consent both withhold ads).
class AdProvider
{
public:
    enum class Format { Interstitial, Rewarded, AppOpen, Banner, Native };
    using AdId = int;
    struct ShowCallbacks {
        std::function<void()> dismissed;
        std::function<void(const QString &message)> failedToShow;
        std::function<void()> rewardEarned;
    };
    virtual ~AdProvider() = default;
    // How a native or banner ad is asked for beyond its unit: the native view factory that draws it with its
    // options, the media it may show, and the width of an inline adaptive banner (current orientation).
    struct LoadOptions {
        QString nativeFactoryId;
        QVariantMap nativeCustomOptions;
        bool anyMediaAspectRatio = false;
        bool videoStartsMuted = false;
        int adaptiveBannerWidth = 0; // 0: the format's standard size
    };
    virtual void load(Format format, const QString &unitId, std::function<void(AdId)> loaded,
                      std::function<void(const QString &message)> failed) = 0;
    // A provider that has no use for the options answers the plain load.
    virtual void loadWithOptions(Format format, const QString &unitId, const LoadOptions &options,
                                 std::function<void(AdId)> loaded, std::function<void(const QString &message)> failed)
    {
        Q_UNUSED(options);
        load(format, unitId, std::move(loaded), std::move(failed));
    }
    // The size a loaded banner takes on the platform, in logical pixels; none when the platform cannot tell.
    virtual void platformSize(AdId ad, std::function<void(std::optional<QSize>)> done)
    {
        Q_UNUSED(ad);
        done(std::nullopt);
    }
    virtual void show(AdId ad, ShowCallbacks callbacks) = 0;
    virtual void release(AdId ad) = 0;
};
