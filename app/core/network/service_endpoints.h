#pragma once

#include <QString>

// Addresses and the public key of the maker's other services. Each is a preference setting whose default is
// our deployment's value, so a test or a staging copy can point it elsewhere; a setting that is not a full
// http(s) address falls back to the default.
class ServiceEndpoints
{
public:
    static inline const QString kSupabaseUrlKey = QStringLiteral("endpoint_supabase_url");
    static inline const QString kSupabaseAnonKeyKey = QStringLiteral("endpoint_supabase_anon_key");
    static inline const QString kChapterCdnKey = QStringLiteral("endpoint_chapter_cdn");
    static inline const QString kReviewManifestKey = QStringLiteral("endpoint_review_manifest");
    static inline const QString kGutenbergOriginKey = QStringLiteral("endpoint_gutenberg_origin");
    static inline const QString kArchiveOriginKey = QStringLiteral("endpoint_archive_origin");
    static inline const QString kPepperCarrotOriginKey = QStringLiteral("endpoint_peppercarrot_origin");
    static inline const QString kCreditsPageKey = QStringLiteral("endpoint_credits_page");
    static inline const QString kCosmeticsCdnKey = QStringLiteral("endpoint_cosmetics_cdn");

    static const QString kDefaultSupabaseUrl;
    static const QString kDefaultSupabaseAnonKey;
    static const QString kDefaultChapterCdn;
    static const QString kDefaultReviewManifest;
    static const QString kDefaultGutenbergOrigin;
    static const QString kDefaultArchiveOrigin;
    static const QString kDefaultPepperCarrotOrigin;
    static const QString kDefaultCreditsPage;
    static const QString kDefaultCosmeticsCdn;

    // Origins without a trailing slash.
    static QString supabaseUrl();
    static QString supabaseAnonKey();
    static QString chapterCdnOrigin();
    static QString reviewManifestOrigin();
    // The public-domain catalogue's site: an https origin only (scheme, host and port); its pages, feeds and
    // book addresses are all built from it, so the library can match them as texts.
    static QString gutenbergOrigin();
    // The same rule for the recorded-audiobook archive and the webcomic's site.
    static QString archiveOrigin();
    static QString pepperCarrotOrigin();
    // The cosmetics CDN, where avatar art lives: an https origin only, like the catalogue's site.
    static QString cosmeticsCdnOrigin();
    // The maker's credits page (the generated sounds point at it): a full http(s) address.
    static QString creditsPage();
};
