/*
 * Fetches the recipe manifest and the recipe it names for a host, and gives out a recipe only
 * after checks on the manifest, the bytes and the parsed document. A lookup refreshes the
 * manifest, then passes the host entry, the schema and defaults tests, the recipe cache, the
 * download, the checksum and the host comparison, in that order. The manifest, its fetch times,
 * the fetching flag and the cache are plain members without a lock, and other callers may run at
 * each co_await, so one repository belongs on one thread.
 */
#include "features/byo/recipes/recipe_repository.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/network/http_client.h"
#include "core/network/json_read.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>

namespace {

const QString kRecipesTag = QStringLiteral("Recipe");

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

RecipeHint RecipeManifestHost::toHint(const QString &host) const
{
    RecipeHint hint;
    hint.host = host.toLower();
    hint.version = version;
    hint.fetch = fetch;
    if (!url.isEmpty())
        hint.url = url;
    hint.waitFor = waitFor;
    return hint;
}

// Missing numbers and strings fall back to defaults, so an entry without "sha256" parses without
// error here and is refused only when recipeFor compares checksums.
RecipeManifest RecipeManifest::fromJson(const QJsonObject &json)
{
    RecipeManifest manifest;
    manifest.schemaMax = JsonRead::truncatedInt(json, QStringLiteral("schemaMax")).value_or(1);
    manifest.defaultsFingerprint = JsonRead::string(json, QStringLiteral("defaultsFingerprint")).value_or(QString());
    manifest.minChars = JsonRead::truncatedInt(json, QStringLiteral("minChars")).value_or(200);
    JsonRead::expectType(json, QStringLiteral("hosts"), QJsonValue::Object);
    const QJsonObject hosts = json.value(QStringLiteral("hosts")).toObject();
    for (auto it = hosts.begin(); it != hosts.end(); ++it) {
        if (!it.value().isObject())
            throw JsonTypeError("manifest: a host entry is not an object");
        const QJsonObject entry = it.value().toObject();
        RecipeManifestHost host;
        host.version = JsonRead::truncatedInt(entry, QStringLiteral("version")).value_or(1);
        host.fetch = JsonRead::string(entry, QStringLiteral("fetch")).value_or(QStringLiteral("http"));
        host.url = JsonRead::string(entry, QStringLiteral("url")).value_or(QString());
        // A selector of blanks only counts as none, so nobody waits for an element that cannot be
        // named.
        const QString waitFor = JsonRead::string(entry, QStringLiteral("wait_for")).value_or(QString()).trimmed();
        if (!waitFor.isEmpty())
            host.waitFor = waitFor;
        // recipeFor compares this as plain text with toHex(), which writes lower-case digits; an
        // upper-case checksum would otherwise never match.
        host.sha256 = JsonRead::string(entry, QStringLiteral("sha256")).value_or(QString()).toLower();
        // Keys that differ only in case fall into one entry and the last one iterated wins:
        // "A.example" sorts before "a.example", so the latter stays.
        manifest.hosts.insert(it.key().toLower(), host);
    }
    return manifest;
}

// A manifest without a fingerprint never matches, which makes recipeFor refuse its recipes with
// "defaults_mismatch".
bool RecipeManifest::defaultsMatch() const
{
    return !defaultsFingerprint.isEmpty() && defaultsFingerprint.toLower() == builtInRecipeDefaultsFingerprint();
}

std::optional<RecipeManifestHost> RecipeManifest::hostEntry(const QString &host) const
{
    const auto it = hosts.constFind(host.toLower());
    return it == hosts.constEnd() ? std::nullopt : std::optional<RecipeManifestHost>(*it);
}

// The fingerprint covers every value here, and the order within "remove" as well. The hashed text
// is {"fetch":"http","minChars":200,"remove":["script","style","noscript","iframe"],"schema":1};
// any change to it makes manifests that carry the former fingerprint fail defaultsMatch().
QJsonObject builtInRecipeDefaults()
{
    return QJsonObject{{QStringLiteral("fetch"), QStringLiteral("http")},
                       {QStringLiteral("minChars"), 200},
                       {QStringLiteral("remove"), QJsonArray{QStringLiteral("script"), QStringLiteral("style"),
                                                              QStringLiteral("noscript"), QStringLiteral("iframe")}},
                       {QStringLiteral("schema"), kRecipeSchema}};
}

QString builtInRecipeDefaultsFingerprint()
{
    // QJsonObject keeps its keys sorted, so the compact text is canonical.
    const QByteArray canonical = QJsonDocument(builtInRecipeDefaults()).toJson(QJsonDocument::Compact);
    return QString::fromLatin1(QCryptographicHash::hash(canonical, QCryptographicHash::Sha256).toHex());
}

RecipeRepository &RecipeRepository::instance()
{
    return AppScope::instance().get<RecipeRepository>();
}

std::unique_ptr<RecipeRepository> RecipeRepository::create(AppScope &)
{
    return std::make_unique<RecipeRepository>();
}

QString RecipeRepository::defaultManifestUrl()
{
    return QStringLiteral("https://recipes.velmora-cdn.app/manifest.json");
}

RecipeRepository::RecipeRepository(HttpClient *http) : m_http(http) {}
RecipeRepository::~RecipeRepository() = default;

// A client passed to the constructor is borrowed and must outlive the repository. Without one, the
// first request builds an owned client, which later requests reuse; it takes bodies up to 2 * 1024
// * 1024 = 2097152 bytes.
HttpClient &RecipeRepository::http()
{
    if (m_http)
        return *m_http;
    if (!m_own) {
        BaseOptions options;
        options.connectTimeout = options.receiveTimeout = options.sendTimeout = std::chrono::milliseconds(15000);
        options.limits = TransferLimits::smallRequest(std::chrono::seconds(60));
        options.maxBodyBytes = 2 * 1024 * 1024;
        m_own = std::make_unique<HttpClient>(options);
    }
    return *m_own;
}

// Assigns m_manifest only after the whole document has parsed, so a failed fetch leaves the
// earlier manifest in place. The fetch times are set by refreshManifest, which is the one to call.
QCoro::Task<> RecipeRepository::fetchManifest()
{
    const QString url = AppScope::instance().prefs().getString(QString::fromLatin1(kManifestUrlKey)).value_or(defaultManifestUrl());
    if (!isWebAddress(url))
        throw std::invalid_argument("recipe manifest address is not http(s)");
    RequestOptions options;
    options.responseType = ResponseType::Plain;
    auto call = http().get(url, options);
    const HttpResponse response = co_await call;
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (!document.isObject())
        throw JsonTypeError("recipe manifest is not a JSON object");
    m_manifest = RecipeManifest::fromJson(document.object());
}

QCoro::Task<> RecipeRepository::refreshManifest(bool force)
{
    Clock &clock = AppScope::instance().clock();
    // Age is taken from the monotonic clock, so a changed wall clock cannot make the manifest look
    // fresh or stale. Fetched at 10000 ms, it is reused at 309999 (age 299999) and fetched again
    // at 310000.
    if (!force && m_manifest && m_fetchedAt >= 0 && clock.monotonicMs() - m_fetchedAt < kFreshMs)
        co_return;
    // A forced call also joins a running fetch. No suspension lies between this test and setting
    // the flag below, so two callers cannot both start one.
    if (m_fetching) {
        // Another caller is fetching: wait for its outcome instead of asking again.
        while (m_fetching) {
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
            co_await pause;
        }
        // A waiter sees only whether a manifest is held, not the fetcher's exception: with an
        // earlier manifest in memory it returns normally.
        if (!m_manifest)
            throw std::runtime_error("recipe manifest fetch failed");
        co_return;
    }
    m_fetching = true;
    try {
        auto fetch = fetchManifest();
        co_await fetch;
        m_fetchedAt = clock.monotonicMs();
        m_fetchedAtUtcMs = clock.nowUtc().toMSecsSinceEpoch();
        const RecipeManifest &manifest = *m_manifest;
        logLine(kRecipesTag, QStringLiteral("manifest: %1 hosts, schemaMax=%2, defaults %3")
                          .arg(manifest.hosts.size())
                          .arg(manifest.schemaMax)
                          .arg(manifest.defaultsMatch() ? QStringLiteral("match") : QStringLiteral("differ")));
    } catch (...) {
        // The flag has to be cleared on failure too, or the waiters would poll forever and no
        // later call could fetch.
        m_fetching = false;
        throw;
    }
    m_fetching = false;
}

// The hash has no stable order, hence the sort. One host can appear with several versions, because
// a newer version is stored under its own key and the older one stays.
QList<ClientRecipe> RecipeRepository::cachedRecipes() const
{
    QList<ClientRecipe> recipes = m_recipes.values();
    std::sort(recipes.begin(), recipes.end(), [](const ClientRecipe &a, const ClientRecipe &b) {
        return a.host != b.host ? a.host < b.host : a.version < b.version;
    });
    return recipes;
}

QCoro::Task<std::optional<ClientRecipe>> RecipeRepository::recipeFor(QString host)
{
    auto refresh = refreshManifest();
    co_await refresh;
    // A copy, because another caller may replace m_manifest while this coroutine waits for the
    // download.
    const RecipeManifest manifest = *m_manifest;
    const std::optional<RecipeManifestHost> entry = manifest.hostEntry(host);
    // An unlisted host is an ordinary "no recipe". This comes before the schema and defaults
    // tests, so those can fail only for a host that has an entry with an address.
    if (!entry || entry->url.isEmpty()) {
        logLine(kRecipesTag, QStringLiteral("no recipe for ") + host);
        co_return std::nullopt;
    }
    if (manifest.schemaMax < kRecipeSchema)
        throw RecipeFailure(QStringLiteral("schema_too_new"));
    if (!manifest.defaultsMatch())
        throw RecipeFailure(QStringLiteral("defaults_mismatch"));
    // For host "A.example" at version 3 the key is "a.example#3". A hit skips download and
    // checksum, so changed recipe bytes are picked up only under a new version number.
    const QString key = host.toLower() + QLatin1Char('#') + QString::number(entry->version);
    if (m_recipes.contains(key))
        co_return m_recipes.value(key);
    if (!isWebAddress(entry->url))
        throw RecipeFailure(QStringLiteral("bad_recipe"), QStringLiteral("recipe address is not http(s)"));
    RequestOptions options;
    options.responseType = ResponseType::Bytes;
    auto call = http().get(entry->url, options);
    const HttpResponse response = co_await call;
    // The hash runs over the bytes as received, before parsing; even a change of whitespace in the
    // document alters it.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(response.body, QCryptographicHash::Sha256).toHex());
    if (entry->sha256.isEmpty() || digest != entry->sha256) {
        logLine(kRecipesTag, QStringLiteral("%1 v%2 refused: checksum %3 differs from the manifest").arg(host).arg(entry->version).arg(digest));
        throw RecipeFailure(QStringLiteral("checksum_mismatch"), host);
    }
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (!document.isObject())
        throw RecipeFailure(QStringLiteral("bad_recipe"), QStringLiteral("not a JSON object"));
    ClientRecipe recipe = ClientRecipe::fromJson(document.object());
    // The checksum proves the bytes, not that the manifest listed them under the right host, so
    // the document's own host must agree as well.
    if (recipe.host != host.toLower())
        throw RecipeFailure(QStringLiteral("bad_recipe"), QStringLiteral("recipe is for another host"));
    // Stored only after the last check, which is what lets cachedRecipes() call its contents
    // verified.
    m_recipes.insert(key, recipe);
    co_return recipe;
}
