#pragma once

#include "core/network/needs_client_html.h"
#include "features/byo/recipes/recipe_engine.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;

struct RecipeManifestHost {
    int version = 1;
    QString fetch = QStringLiteral("http");
    QString url;
    std::optional<QString> waitFor;
    QString sha256; // lower-case hex of the recipe document's bytes

    RecipeHint toHint(const QString &host) const;
};

// The recipe manifest: which recipe each host has, at which address, with which checksum.
struct RecipeManifest {
    int schemaMax = 1;
    QString defaultsFingerprint;
    int minChars = 200;
    QHash<QString, RecipeManifestHost> hosts; // lower-case host

    // Throws JsonTypeError for members of the wrong type.
    static RecipeManifest fromJson(const QJsonObject &json);
    bool defaultsMatch() const;
    std::optional<RecipeManifestHost> hostEntry(const QString &host) const;
};

// The built-in recipe defaults and their fingerprint (SHA-256 of their canonical JSON text).
QJsonObject builtInRecipeDefaults();
QString builtInRecipeDefaultsFingerprint();
// The schema this build reads.
inline constexpr int kRecipeSchema = 1;

// Holds the manifest and the recipes fetched under it. The manifest address is the setting
// "recipe_manifest_url". A recipe whose bytes do not hash to the manifest's checksum is refused.
class RecipeRepository
{
public:
    static RecipeRepository &instance();
    static std::unique_ptr<RecipeRepository> create(AppScope &);
    static constexpr const char *kManifestUrlKey = "recipe_manifest_url";
    static QString defaultManifestUrl();
    static constexpr qint64 kFreshMs = 300 * 1000;

    // `http` null: a client of its own (no account token ever goes to the CDN).
    explicit RecipeRepository(HttpClient *http = nullptr);
    ~RecipeRepository();

    std::optional<RecipeManifest> manifest() const { return m_manifest; }
    // When the manifest in memory was fetched (UTC ms since the epoch), -1 before the first fetch.
    qint64 manifestFetchedAtMs() const { return m_fetchedAtUtcMs; }
    // The verified recipes kept since they were fetched, by host and version.
    QList<ClientRecipe> cachedRecipes() const;
    // Brings manifest() up to date: fetched again only when older than 300 s or forced; concurrent callers
    // share one fetch. (The manifest is read through manifest(): GCC 12 loses the shared data of a class
    // value handed out of this coroutine.)
    QCoro::Task<> refreshManifest(bool force = false);
    // The verified recipe of a host, or none when the manifest has none usable for it. Throws RecipeFailure
    // ("checksum_mismatch", "schema_too_new", "defaults_mismatch", "bad_recipe") when one exists but is refused.
    QCoro::Task<std::optional<ClientRecipe>> recipeFor(QString host);

private:
    QCoro::Task<> fetchManifest();
    HttpClient &http();
    HttpClient *m_http = nullptr;
    std::unique_ptr<HttpClient> m_own;
    std::optional<RecipeManifest> m_manifest;
    qint64 m_fetchedAt = -1;
    qint64 m_fetchedAtUtcMs = -1;
    bool m_fetching = false;
    QHash<QString, ClientRecipe> m_recipes; // by "host#version"
};
