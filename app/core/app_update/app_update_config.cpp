/*
 * Reads the update settings and turns them, with the running version, into a decision.
 * fromRemoteConfig wraps the configuration manager in a Reader, read fills the struct through it,
 * and evaluate tests for a forced update before an optional one. decideAppUpdate surrounds this
 * path with a catch that ends in NoUpdate.
 */
#include "core/app_update/app_update_config.h"

#include "core/logging/log.h"
#include "core/remote_config/remote_config_manager.h"

#include <QList>
#include <algorithm>

// On macOS the key completes names such as app_update_latest_version_macos. On other systems there
// is no key, read leaves enabled at false, and evaluate answers NoUpdate.
std::optional<QString> AppUpdateConfig::platformKey()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return std::nullopt;
#endif
}

AppUpdateConfig AppUpdateConfig::fromRemoteConfig()
{
    return fromRemoteConfig(RemoteConfigManager::instance());
}

AppUpdateConfig AppUpdateConfig::fromRemoteConfig(const RemoteConfigManager &config,
                                                  const std::optional<QString> &platform)
{
    // The lambdas hold the manager by reference, which is enough because the Reader lives only for
    // this call.
    Reader reader;
    reader.getBool = [&config](const QString &key) { return config.getBool(key); };
    reader.getString = [&config](const QString &key) { return config.getString(key); };
    reader.getInt = [&config](const QString &key) { return config.getInt(key); };
    return read(reader, platform);
}

AppUpdateConfig AppUpdateConfig::read(const Reader &reader, const std::optional<QString> &platform)
{
    AppUpdateConfig c;
    if (platform) {
        c.enabled = reader.getBool(QStringLiteral("app_update_check_enabled"));
        c.latestVersion = reader.getString(QStringLiteral("app_update_latest_version_") + *platform);
        c.minSupportedVersion = reader.getString(QStringLiteral("app_update_min_supported_") + *platform);
        c.storeUrl = reader.getString(QStringLiteral("app_update_store_url_") + *platform);
    }
    // Read even without a platform: AppUpdateProviders::simulateOptionalUpdate builds its offer
    // from these texts.
    c.remindAfterHours = reader.getInt(QStringLiteral("app_update_remind_after_hours"));
    c.title = reader.getString(QStringLiteral("app_update_title"));
    c.messageOptional = reader.getString(QStringLiteral("app_update_message_optional"));
    c.messageForced = reader.getString(QStringLiteral("app_update_message_forced"));
    c.ctaUpdate = reader.getString(QStringLiteral("app_update_cta_update"));
    c.ctaLater = reader.getString(QStringLiteral("app_update_cta_later"));
    c.ctaSkipVersion = reader.getString(QStringLiteral("app_update_cta_skip_version"));
    c.optionalStyle = parseOptionalUpdateStyle(reader.getString(QStringLiteral("app_update_optional_style")));
    c.bannerLabel = reader.getString(QStringLiteral("app_update_banner_label"));
    return c;
}

OptionalUpdateStyle parseOptionalUpdateStyle(const QString &text)
{
    const QString style = text.trimmed().toLower();
    if (style == QLatin1String("popup"))
        return OptionalUpdateStyle::popup;
    if (style == QLatin1String("both"))
        return OptionalUpdateStyle::both;
    return OptionalUpdateStyle::banner;
}

AppUpdateDecision AppUpdateConfig::evaluate(const QString &runningVersion) const
{
    if (!enabled || runningVersion.trimmed().isEmpty())
        return NoUpdate{};
    // Tested before the optional case, because a version below the minimum is usually below the
    // latest one too. Running 1.4.0 with minimum 1.5.0 and latest 2.0.0 is forced to 2.0.0; with
    // no latest version set, the screen names 1.5.0.
    if (!minSupportedVersion.isEmpty() && app_update::compareSemver(runningVersion, minSupportedVersion) == -1)
        return ForcedUpdate{latestVersion.isEmpty() ? minSupportedVersion : latestVersion, storeUrl, title,
                            messageForced, ctaUpdate};
    // Result 0 covers both equal and unreadable versions, so neither leads to an offer; a copy
    // newer than the latest version gets none either.
    if (latestVersion.isEmpty() || app_update::compareSemver(runningVersion, latestVersion) >= 0)
        return NoUpdate{};
    return optionalUpdate(latestVersion);
}

OptionalUpdate AppUpdateConfig::optionalUpdate(const QString &version) const
{
    OptionalUpdate update;
    update.latestVersion = version;
    update.storeUrl = storeUrl;
    update.title = title;
    update.message = messageOptional;
    update.ctaUpdate = ctaUpdate;
    update.ctaLater = ctaLater;
    update.ctaSkipVersion = ctaSkipVersion;
    // A configured 0 becomes 1 hour and 1000 becomes 720; the clamp runs on the raw number, before
    // it becomes a duration.
    update.remindAfter = std::chrono::hours(std::clamp<qint64>(remindAfterHours, 1, 720));
    update.style = optionalStyle;
    update.bannerLabel = bannerLabel.isEmpty() ? title : bannerLabel;
    return update;
}

namespace {

// The version's numbers, or none when it is not a version.
std::optional<QList<quint64>> parseSegments(const QString &version)
{
    QString core = version.trimmed();
    if (core.isEmpty())
        return std::nullopt;
    // "2.0.0-beta.1+7" is cut to "2.0.0"; left in place, the label would fail the digit test
    // below. "-beta" leaves nothing and is no version.
    core = core.section(QLatin1Char('+'), 0, 0).section(QLatin1Char('-'), 0, 0);
    if (core.isEmpty())
        return std::nullopt;
    QList<quint64> segments;
    // split keeps empty parts, so "1..2" and "1." are rejected, as is "v1.2".
    for (const QString &part : core.split(QLatin1Char('.'))) {
        // Whole numbers of 0 or more, digits only: no sign, no blanks inside.
        if (part.isEmpty() || !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return std::nullopt;
        bool ok = false;
        const quint64 n = part.toULongLong(&ok);
        // Digits alone can still exceed 64 bits; such a number makes the whole text unreadable
        // instead of wrapping.
        if (!ok)
            return std::nullopt;
        segments.append(n);
    }
    return segments;
}

} // namespace

int app_update::compareSemver(const QString &a, const QString &b)
{
    const std::optional<QList<quint64>> pa = parseSegments(a);
    const std::optional<QList<quint64>> pb = parseSegments(b);
    if (!pa || !pb)
        return 0;
    // Positions are compared as numbers: 1.10 against 1.9 gives 1, since 10 is above 9, where a
    // comparison of text would say the opposite.
    for (qsizetype i = 0; i < std::max(pa->size(), pb->size()); ++i) {
        const quint64 x = i < pa->size() ? pa->at(i) : 0;
        const quint64 y = i < pb->size() ? pb->at(i) : 0;
        // Compared rather than subtracted, as an unsigned difference would wrap round below zero.
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

AppUpdateDecision decideAppUpdate(const std::optional<QString> &runningVersion,
                                  const std::function<AppUpdateConfig()> &config)
{
    if (!runningVersion)
        return NoUpdate{};
    // The configuration is fetched inside the try, so a failure while reading it is handled like
    // one in evaluate. Without a running version it is never fetched.
    try {
        return config().evaluate(*runningVersion);
    } catch (...) {
        logRaw(QStringLiteral("[main] AppUpdateConfig.evaluate failed: ") + describeException(std::current_exception()));
        return NoUpdate{};
    }
}
