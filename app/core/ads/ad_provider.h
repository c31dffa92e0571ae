#pragma once

#include <QString>
#include <functional>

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
    virtual void load(Format format, const QString &unitId, std::function<void(AdId)> loaded,
                      std::function<void(const QString &message)> failed) = 0;
    virtual void show(AdId ad, ShowCallbacks callbacks) = 0;
    virtual void release(AdId ad) = 0;
};
