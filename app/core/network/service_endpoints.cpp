/*
 * Resolves service addresses from the preferences, with built-in defaults as fallback. The
 * settings are read on each call and nothing is cached here. Most addresses pass through one of
 * two helpers: origin() keeps a path and accepts http, while httpsOrigin() insists on https and
 * cuts the address down to scheme, host and port.
 */
#include "core/network/service_endpoints.h"

#include "core/config/preference_store.h"
#include "core/network/http_types.h"
#include "core/state/app_scope.h"

#include <QUrl>

// Defaults are returned exactly as written, without trimming, so they must not end in a slash.
const QString ServiceEndpoints::kDefaultSupabaseUrl = QStringLiteral("https://qnvelmoraprojectref12.supabase.co");
// The hosted backend's public (anonymous) key; it only identifies the project.
const QString ServiceEndpoints::kDefaultSupabaseAnonKey = QStringLiteral(
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
    "eyJpc3MiOiJzdXBhYmFzZSIsInJlZiI6InFudmVsbW9yYXByb2plY3RyZWYxMiIsInJvbGUiOiJhbm9uIiwiaWF0IjoxNzA5MjUxMjAwLCJleHAiOjIwMjQ4MjcyMDB9."
    "vqnCCXabqwITBffelWASY65ccSct1zo23D1gqqAOt6Q");
const QString ServiceEndpoints::kDefaultChapterCdn = QStringLiteral("https://chapters.velmora-cdn.app");
const QString ServiceEndpoints::kDefaultReviewManifest = QStringLiteral("https://manifest.velmora-cdn.app");
const QString ServiceEndpoints::kDefaultGutenbergOrigin = QStringLiteral("https://www.gutenberg.org");
const QString ServiceEndpoints::kDefaultArchiveOrigin = QStringLiteral("https://archive.org");
const QString ServiceEndpoints::kDefaultPepperCarrotOrigin = QStringLiteral("https://www.peppercarrot.com");
const QString ServiceEndpoints::kDefaultCosmeticsCdn = QStringLiteral("https://cosmetics.velmora-cdn.app");
const QString ServiceEndpoints::kDefaultCreditsPage = QStringLiteral("https://velmora.app/credits");

namespace {

QString origin(const QString &key, const QString &fallback)
{
    QString value = AppScope::instance().prefs().getString(key).value_or(QString()).trimmed();
    if (!isFullHttpAddress(value))
        return fallback;
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

} // namespace

QString ServiceEndpoints::supabaseUrl()
{
    return origin(kSupabaseUrlKey, kDefaultSupabaseUrl);
}

QString ServiceEndpoints::supabaseAnonKey()
{
    const QString value = AppScope::instance().prefs().getString(kSupabaseAnonKeyKey).value_or(QString()).trimmed();
    // Only emptiness is checked. The key is independent of the address setting, so overriding the
    // address alone still returns the default key.
    return value.isEmpty() ? kDefaultSupabaseAnonKey : value;
}

QString ServiceEndpoints::chapterCdnOrigin()
{
    return origin(kChapterCdnKey, kDefaultChapterCdn);
}

QString ServiceEndpoints::reviewManifestOrigin()
{
    return origin(kReviewManifestKey, kDefaultReviewManifest);
}

namespace {

// An https origin only (scheme, host and port) from the setting, else the default.
QString httpsOrigin(const QString &key, const QString &fallback)
{
    // Strict parsing rejects malformed text instead of repairing it; a missing setting becomes an
    // empty text and ends in the fallback.
    const QUrl url(AppScope::instance().prefs().getString(key).value_or(QString()).trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return fallback;
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace

QString ServiceEndpoints::gutenbergOrigin()
{
    return httpsOrigin(kGutenbergOriginKey, kDefaultGutenbergOrigin);
}

QString ServiceEndpoints::archiveOrigin()
{
    return httpsOrigin(kArchiveOriginKey, kDefaultArchiveOrigin);
}

QString ServiceEndpoints::cosmeticsCdnOrigin()
{
    return httpsOrigin(kCosmeticsCdnKey, kDefaultCosmeticsCdn);
}

QString ServiceEndpoints::pepperCarrotOrigin()
{
    return httpsOrigin(kPepperCarrotOriginKey, kDefaultPepperCarrotOrigin);
}

// Uses origin() because this is a page, not a bare site: httpsOrigin() would cut off its path.
QString ServiceEndpoints::creditsPage()
{
    return origin(kCreditsPageKey, kDefaultCreditsPage);
}
