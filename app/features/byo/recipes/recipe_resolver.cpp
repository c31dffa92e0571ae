#include "features/byo/domain/client_fetch.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/byo/recipes/recipe_repository.h"

#include <QElapsedTimer>

namespace {

const QString kTag = QStringLiteral("Recipe");

} // namespace

bool RecipeDebugSettings::recipeFirst()
{
    return storedOverride().value_or(remoteFlag());
}

std::optional<bool> RecipeDebugSettings::storedOverride()
{
    return AppScope::instance().prefs().getBool(QString::fromLatin1(kOverrideKey));
}

void RecipeDebugSettings::setOverride(std::optional<bool> value)
{
    PreferenceStore &prefs = AppScope::instance().prefs();
    if (value)
        prefs.setBool(QString::fromLatin1(kOverrideKey), *value);
    else
        prefs.remove(QString::fromLatin1(kOverrideKey));
}

bool RecipeDebugSettings::remoteFlag()
{
    return RemoteConfigManager::instance().getBool(QStringLiteral("recipe_first_enabled"));
}

std::optional<QJsonObject> RecipeRunOutcome::failurePayload() const
{
    if (!failureReason)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("reason"), *failureReason}};
}

QCoro::Task<std::optional<ClientRecipe>> RecipeChapterResolver::recipeFor(RecipeHint hint, int idx, QString novelKey)
{
    if (fellBack(novelKey, idx)) {
        logLine(kTag, QStringLiteral("%1#%2 fell back earlier — server path").arg(novelKey).arg(idx));
        co_return std::nullopt;
    }
    try {
        auto lookup = RecipeRepository::instance().recipeFor(hint.host);
        const std::optional<ClientRecipe> recipe = co_await lookup;
        co_return recipe;
    } catch (const RecipeFailure &) {
        throw;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("recipeFor(%1) failed: %2").arg(hint.toString(), QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

RecipeRunOutcome RecipeChapterResolver::run(const ClientRecipe &recipe, const QString &html, const QString &url, bool waitedOk,
                                           bool report)
{
    QElapsedTimer timer;
    timer.start();
    RecipeRunOutcome outcome;
    outcome.host = recipe.host;
    outcome.version = recipe.version;
    const auto manifest = RecipeRepository::instance().manifest();
    const int minChars = manifest ? manifest->minChars : 200;
    try {
        const RecipeBodyResult body = runRecipe(recipe, html, url, minChars);
        outcome.text = body.text;
        if (!body.title.isEmpty())
            outcome.title = body.title;
        outcome.nextUrl = body.nextUrl;
        outcome.prevUrl = body.prevUrl;
    } catch (const RecipeFailure &failure) {
        QString reason = failure.reason;
        if (reason == QLatin1String("bad_selector"))
            reason = QStringLiteral("op_error:engine");
        if (!waitedOk && (reason == QLatin1String("too_short") || reason == QLatin1String("container_missing")))
            reason = QStringLiteral("wait_for_timeout");
        outcome.failureReason = reason;
        outcome.failureDetail = failure.detail;
    } catch (const std::exception &e) {
        outcome.failureReason = QStringLiteral("op_error:engine");
        outcome.failureDetail = QString::fromUtf8(e.what());
    }
    const qint64 ms = timer.elapsed();
    if (outcome.failureReason)
        logLine(kTag, QStringLiteral("%1 v%2 failed: %3 (%4ms)").arg(recipe.host).arg(recipe.version).arg(*outcome.failureReason).arg(ms));
    else
        logLine(kTag, QStringLiteral("%1 v%2 ok: %3 chars (%4ms)").arg(recipe.host).arg(recipe.version).arg(outcome.text->size()).arg(ms));
    if (report && outcome.failureReason)
        AnalyticsService::instance().logEvent(QStringLiteral("recipe_fallback"), {{QStringLiteral("host"), recipe.host},
                                                                                  {QStringLiteral("version"), recipe.version},
                                                                                  {QStringLiteral("reason"), *outcome.failureReason}});
    else if (report)
        AnalyticsService::instance().logEvent(QStringLiteral("recipe_ok"), {{QStringLiteral("host"), recipe.host},
                                                                            {QStringLiteral("version"), recipe.version},
                                                                            {QStringLiteral("ms"), ms}});
    m_lastRun = RecipeLastRun{recipe.host, recipe.version, AppScope::instance().clock().nowUtc().toMSecsSinceEpoch(), ms, url,
                              outcome.failureReason, outcome.text ? int(outcome.text->size()) : 0};
    return outcome;
}
