#pragma once

#include "core/app_update/app_update_decision.h"

#include <QString>
#include <functional>
#include <optional>

class RemoteConfigManager;

// The maker's steering of store updates, read from remote configuration: the latest version users are
// invited to install, the minimum version below which the application refuses to run, and the prompt texts.
struct AppUpdateConfig {
    bool enabled = false;
    QString latestVersion;
    QString minSupportedVersion;
    QString storeUrl;
    qint64 remindAfterHours = 48;
    QString title;
    QString messageOptional;
    QString messageForced;
    QString ctaUpdate;
    QString ctaLater;
    QString ctaSkipVersion;
    OptionalUpdateStyle optionalStyle = OptionalUpdateStyle::banner;
    QString bannerLabel;

    // Typed reads by key (the remote configuration's, or a test's).
    struct Reader {
        std::function<bool(const QString &)> getBool;
        std::function<QString(const QString &)> getString;
        std::function<qint64(const QString &)> getInt;
    };

    // The store platform this copy belongs to: none for the desktop copies, which update themselves, so the
    // check is off here and the platform-keyed entries are never read.
    static std::optional<QString> platformKey();

    static AppUpdateConfig fromRemoteConfig();
    static AppUpdateConfig fromRemoteConfig(const RemoteConfigManager &config,
                                            const std::optional<QString> &platform = platformKey());
    static AppUpdateConfig read(const Reader &reader, const std::optional<QString> &platform);

    // The decision for the running version. Texts that are not versions lead to NoUpdate; never throws.
    AppUpdateDecision evaluate(const QString &runningVersion) const;
    // An optional update to `version` with this configuration's texts, style and reminder interval (1 to 720
    // hours; an empty banner label shows the title).
    OptionalUpdate optionalUpdate(const QString &version) const;
};

// "popup", "both" (trimmed, any case); everything else is the banner.
OptionalUpdateStyle parseOptionalUpdateStyle(const QString &text);

namespace app_update {
// -1, 0 or 1. Strict: a version is whole numbers joined by "." (a "-" pre-release label and "+" build
// metadata dropped); when either side is not such a version the result is 0, so an unreadable version never
// causes an update. Missing positions count as 0: 1.2 equals 1.2.0 and 2.0.0-beta equals 2.0.0.
// (The release notes keep their own lenient comparison, where an unreadable part counts as 0.)
int compareSemver(const QString &a, const QString &b);
} // namespace app_update

// The start-up decision: NoUpdate without a running version; `evaluate` of the configuration otherwise, with a
// failure logged as "[main] AppUpdateConfig.evaluate failed: <error>" and taken as NoUpdate.
AppUpdateDecision decideAppUpdate(const std::optional<QString> &runningVersion,
                                  const std::function<AppUpdateConfig()> &config);
