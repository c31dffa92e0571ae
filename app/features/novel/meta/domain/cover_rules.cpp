/*
 * Decides which cover addresses a novel offers, in what order they are tried, and when a repair or
 * the viewer is available. The functions are pure and keep no state: addressesOf builds the
 * ordered pair that viewerImagesFor and the callers work from, and failure flags come in as
 * arguments.
 */
#include "features/novel/meta/domain/cover_rules.h"

#include "shared/utils/novel_utils.h"

#include <QUrl>

namespace NovelCoverRules {

namespace {
const QLatin1String kAssetPrefix("asset://");
}

bool needsByoUpload(const std::optional<QString> &cdnCoverUrl, const QString &coverUrl)
{
    return !coverUrl.isEmpty() && !coverUrl.startsWith(kAssetPrefix) && cdnCoverUrl.value_or(QString()).isEmpty();
}

Addresses addressesOf(const QString &coverUrl, const std::optional<QString> &cdnCoverUrl)
{
    // Absent and empty CDN addresses count as the same thing from here on.
    const QString cdn = cdnCoverUrl.value_or(QString());
    Addresses out;
    if (!cdn.isEmpty()) {
        out.primary = cdn;
        // The fallback can be set yet empty when the novel has no source cover, so readers must
        // test the text as well as the optional.
        out.fallback = coverUrl;
    } else {
        out.primary = coverUrl;
    }
    return out;
}

bool showsRefreshButton(bool hasCustomCover, bool hasNetworkCover, bool allFailed)
{
    return !hasCustomCover && (!hasNetworkCover || allFailed);
}

std::optional<ViewerImages> viewerImagesFor(const QString &customCoverPath, const Addresses &addresses,
                                            bool refreshButtonShown)
{
    if (refreshButtonShown)
        return std::nullopt;
    if (!customCoverPath.isEmpty())
        return ViewerImages{QUrl::fromLocalFile(customCoverPath).toString(), {}};
    // Assets are handled before web addresses because the viewer needs the converted resource
    // address, not the stored form.
    if (addresses.primary.startsWith(kAssetPrefix))
        return ViewerImages{imageSourceFor(addresses.primary), {}};
    if (addresses.primary.isEmpty())
        return std::nullopt;
    return ViewerImages{addresses.primary, addresses.fallback.value_or(QString())};
}

QString imageSourceFor(const QString &address)
{
    return imageSourceForAddress(address);
}

bool isWebImageAddress(const QString &address)
{
    // Strict parsing makes a malformed address invalid instead of having it silently corrected.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

} // namespace NovelCoverRules
