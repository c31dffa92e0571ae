/*
 * Gathers what the recipe services hold into plain values that a QML page can bind to. reload()
 * copies the settings, the manifest, the cached recipes and the last run into members in one pass
 * and then emits a single change signal, so the page shows a snapshot, not live data. Storing an
 * override and forcing a manifest fetch both finish with reload(). Only the fetch is asynchronous;
 * its busy flag and error text are the fields that reload() leaves alone.
 */
#include "features/settings/admin/recipe_debug.h"

#include "core/config/preference_store.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/byo/domain/client_fetch.h"
#include "features/byo/recipes/recipe_repository.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <algorithm>

namespace {

// Takes milliseconds since the UTC epoch; in a zone two hours ahead, 0 gives "1970-01-01
// 02:00:00".
QString localTime(qint64 utcMs)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

RecipeDebugModel::RecipeDebugModel(QObject *parent) : QObject(parent)
{
    reload();
}

int RecipeDebugModel::schemaSupported()
{
    return kRecipeSchema;
}

void RecipeDebugModel::reload()
{
    const std::optional<bool> stored = RecipeDebugSettings::storedOverride();
    // Presence is tested before the value: a stored false must read as "off", not as "remote".
    m_overrideMode = !stored ? QStringLiteral("remote") : *stored ? QStringLiteral("on") : QStringLiteral("off");
    m_remoteFlag = RecipeDebugSettings::remoteFlag();
    m_recipeFirst = RecipeDebugSettings::recipeFirst();

    const RecipeRepository &repository = RecipeRepository::instance();
    m_manifestUrl = AppScope::instance()
                        .prefs()
                        .getString(QString::fromLatin1(RecipeRepository::kManifestUrlKey))
                        .value_or(RecipeRepository::defaultManifestUrl());
    const std::optional<RecipeManifest> manifest = repository.manifest();
    const QList<ClientRecipe> cached = repository.cachedRecipes();
    m_manifestLoaded = manifest.has_value();
    // A negative time stands for no fetch yet and gives empty text; 0 would still be formatted as
    // a date.
    m_fetchedAt = repository.manifestFetchedAtMs() >= 0 ? localTime(repository.manifestFetchedAtMs()) : QString();
    m_schemaMax = manifest ? manifest->schemaMax : 0;
    m_defaultsMatch = manifest && manifest->defaultsMatch();
    m_minChars = manifest ? manifest->minChars : 0;

    m_hosts.clear();
    if (manifest) {
        // Sorted so that the rows keep one order between reloads; the comparison is
        // case-sensitive.
        QStringList names = manifest->hosts.keys();
        std::sort(names.begin(), names.end());
        for (const QString &name : names) {
            const RecipeManifestHost &entry = manifest->hosts[name];
            // Host and version must both match: when the manifest lists version 5 and only version
            // 4 is kept, the row reads as not cached.
            const bool isCached = std::any_of(cached.begin(), cached.end(), [&](const ClientRecipe &r) {
                return r.host == name && r.version == entry.version;
            });
            m_hosts.append(QVariantMap{{QStringLiteral("host"), name},
                                       {QStringLiteral("version"), entry.version},
                                       {QStringLiteral("fetch"), entry.fetch},
                                       {QStringLiteral("waitFor"), entry.waitFor.value_or(QString())},
                                       {QStringLiteral("url"), entry.url},
                                       {QStringLiteral("cached"), isCached}});
        }
    }

    m_cached.clear();
    for (const ClientRecipe &recipe : cached)
        m_cached.append(QVariantMap{{QStringLiteral("host"), recipe.host},
                                    {QStringLiteral("version"), recipe.version},
                                    {QStringLiteral("fetch"), recipe.fetch},
                                    {QStringLiteral("container"), recipe.container},
                                    {QStringLiteral("body"), recipe.body},
                                    {QStringLiteral("remove"), recipe.remove.join(QStringLiteral(", "))},
                                    {QStringLiteral("sourceTag"), recipe.sourceTag()}});

    // Cleared first, because hasLastRun() takes an empty map to mean that there was no run.
    m_lastRun.clear();
    if (const std::optional<RecipeLastRun> run = RecipeChapterResolver::instance().lastRun())
        m_lastRun = QVariantMap{{QStringLiteral("host"), run->host},
                                {QStringLiteral("version"), run->version},
                                {QStringLiteral("at"), localTime(run->atMs)},
                                {QStringLiteral("durationMs"), run->durationMs},
                                {QStringLiteral("url"), run->url},
                                {QStringLiteral("ok"), !run->failureReason.has_value()},
                                {QStringLiteral("reason"), run->failureReason.value_or(QString())},
                                {QStringLiteral("textLength"), run->textLength}};
    emit changed();
}

void RecipeDebugModel::setOverrideMode(const QString &mode)
{
    if (mode == QLatin1String("remote"))
        RecipeDebugSettings::setOverride(std::nullopt);
    else if (mode == QLatin1String("on") || mode == QLatin1String("off"))
        RecipeDebugSettings::setOverride(mode == QLatin1String("on"));
    else
        return;
    reload();
}

void RecipeDebugModel::refreshManifest()
{
    if (m_fetching)
        return;
    // Set and published before the fetch starts, so that a second call returns early and the
    // previous error disappears at once.
    m_fetching = true;
    m_fetchError.clear();
    emit changed();
    // The model is a parameter, not a capture: the coroutine frame keeps its parameters, while
    // captures would die with the temporary lambda after the first suspension.
    [](RecipeDebugModel *self) -> QCoro::Task<> {
        const OwnerGuard owner(self);
        QString error;
        try {
            auto refresh = RecipeRepository::instance().refreshManifest(true);
            co_await refresh;
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // The model may have been destroyed during the wait, so self must not be touched before
        // this check.
        if (!owner)
            co_return;
        // Both fields are written before reload(), whose signal publishes them together, after a
        // failure as well as a success.
        self->m_fetching = false;
        self->m_fetchError = error;
        self->reload();
    }(this);
}
