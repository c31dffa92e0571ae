#pragma once

#include <QString>
#include <QStringList>

// The source browser's ad block: a style sheet that hides ad containers and ad frames, and the test that
// cancels navigations to ad networks. The switch itself is WebAdBlockNotifier.
namespace WebAdBlock {

// The id of the one style element the script installs.
inline constexpr const char *kStyleId = "ondrel-adblock";
// The stored switch: a boolean, missing means on.
inline constexpr const char *kPreferenceKey = "browser_ad_block_v1";

// The 51 ad domains, in their fixed order.
const QStringList &adDomains();
// Cloudflare's challenge host: never an ad.
QString challengeHost();
// True when the host is the domain or ends with "." and the domain.
bool hostMatches(const QString &host, const QString &domain);
QString css();
// A script that installs the style sheet into the current document once (a second run changes nothing).
QString script();
// Whether a navigation from `currentUrl` to `target` goes to an ad network (not when it stays inside the
// ad network's own site).
bool isWebAdNavigation(const QString &target, const QString &currentUrl);

} // namespace WebAdBlock

// The switch, with one process-wide cached value so a later browser starts with it at once.
class WebAdBlockNotifier
{
public:
    static bool state();
    static void set(bool on);
    // Tests: forget the cached value.
    static void resetCache();
};
