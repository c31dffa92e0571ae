/*
 * Decides whether a chapter can be cut on the device, runs the recipe over the page and keeps a
 * record of the run. A lookup yields a recipe, nothing, or a RecipeFailure; the caller then passes
 * the recipe and the page's HTML to run() or runOffThread(). Both go through cutPage, which turns
 * failures into an outcome instead of throwing, and then through record, which logs, reports and
 * replaces m_lastRun. Only the cutting leaves the calling thread; repository, analytics and
 * m_lastRun are used on the caller's side.
 */
#include "features/byo/domain/client_fetch.h"

#include "core/analytics/analytics_service.h"
#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/remote_config/remote_config_manager.h"
#include "core/state/app_scope.h"
#include "features/byo/recipes/recipe_engine.h"
#include "features/byo/recipes/recipe_repository.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kResolverTag = QStringLiteral("Recipe");

} // namespace

// A stored override wins, even when it is false. remoteFlag() is an argument of value_or and is
// therefore read on each call, override or not.
bool RecipeDebugSettings::recipeFirst()
{
    return storedOverride().value_or(remoteFlag());
}

std::optional<bool> RecipeDebugSettings::storedOverride()
{
    return AppScope::instance().prefs().getBool(QString::fromLatin1(kOverrideKey));
}

// An empty value removes the key rather than storing false, which hands the decision back to the
// remote flag.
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

// Empty for a successful run, so the presence of a payload itself marks the failure.
std::optional<QJsonObject> RecipeRunOutcome::failurePayload() const
{
    if (!failureReason)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("version"), version}, {QStringLiteral("reason"), *failureReason}};
}

// Asks the repository only if this chapter has not fallen back before. An empty result sends the
// caller to the server path, while a RecipeFailure passes through, so that a refused recipe stays
// distinct from an absent one.
QCoro::Task<std::optional<ClientRecipe>> RecipeChapterResolver::recipeFor(RecipeHint hint, int idx, QString novelKey)
{
    if (fellBack(novelKey, idx)) {
        logLine(kResolverTag, QStringLiteral("%1#%2 fell back earlier — server path").arg(novelKey, QString::number(idx)));
        co_return std::nullopt;
    }
    try {
        auto lookup = RecipeRepository::instance().recipeFor(hint.host);
        const std::optional<ClientRecipe> recipe = co_await lookup;
        co_return recipe;
    } catch (const RecipeFailure &) {
        // RecipeFailure is itself a std::exception, so this handler must stand before the general
        // one, which would log it and return no recipe.
        throw;
    } catch (const std::exception &e) {
        logLine(kResolverTag, QStringLiteral("recipeFor(%1) failed: %2").arg(hint.toString(), QString::fromUtf8(e.what())));
    }
    co_return std::nullopt;
}

namespace {

// Cuts the page: the parse and the selection, touching nothing but its arguments, so it may run on any thread.
RecipeRunOutcome cutPage(const ClientRecipe &recipe, const QString &html, const QString &url, bool waitedOk, int minChars)
{
    RecipeRunOutcome outcome;
    outcome.host = recipe.host;
    outcome.version = recipe.version;
    try {
        const RecipeBodyResult body = runRecipe(recipe, html, url, minChars);
        outcome.text = body.text;
        // A page without a title leaves outcome.title unset instead of holding an empty string.
        if (!body.title.isEmpty())
            outcome.title = body.title;
        outcome.nextUrl = body.nextUrl;
        outcome.prevUrl = body.prevUrl;
    } catch (const RecipeFailure &failure) {
        QString reason = failure.reason;
        if (reason == QLatin1String("bad_selector"))
            reason = QStringLiteral("op_error:engine");
        // When the awaited element never appeared, a missing container or short text is put down
        // to the wait. With minChars 200 and 120 characters cut, the reason is "wait_for_timeout"
        // if waitedOk is false and "too_short" if it is true. Selector errors keep their own
        // reason, since waiting has no part in them.
        if (!waitedOk && (reason == QLatin1String("too_short") || reason == QLatin1String("container_missing")))
            reason = QStringLiteral("wait_for_timeout");
        outcome.failureReason = reason;
        outcome.failureDetail = failure.detail;
    } catch (const std::exception &e) {
        outcome.failureReason = QStringLiteral("op_error:engine");
        outcome.failureDetail = QString::fromUtf8(e.what());
    }
    return outcome;
}

// Reads the manifest in memory and starts no fetch; before the first one, the fallback equals the
// manifest's own default of 200.
int manifestMinChars()
{
    const auto manifest = RecipeRepository::instance().manifest();
    return manifest ? manifest->minChars : 200;
}

// The recipe worker: one thread with a large stack, because the HTML parser frees a page's tree recursively and
// a page may be nested tens of thousands of elements deep.
QThreadPool &recipeWorker()
{
    // Built once, on first use, and owned by the application object, which must exist by then. The
    // single thread cuts queued pages one after another, and the stack size is set before any
    // thread starts because it applies only to threads created later.
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool(QCoreApplication::instance());
        made->setMaxThreadCount(1);
        made->setStackSize(64u * 1024u * 1024u);
        made->setExpiryTimeout(30000);
        return made;
    }();
    return *pool;
}

} // namespace

// Parses on the calling thread, with that thread's stack; runOffThread is the variant for deeply
// nested pages or a thread that must not block.
RecipeRunOutcome RecipeChapterResolver::run(const ClientRecipe &recipe, const QString &html, const QString &url, bool waitedOk,
                                           bool report)
{
    QElapsedTimer timer;
    timer.start();
    const RecipeRunOutcome outcome = cutPage(recipe, html, url, waitedOk, manifestMinChars());
    record(recipe, url, outcome, timer.elapsed(), report);
    return outcome;
}

// Parameters are taken by value because the coroutine uses them after it suspends. The resolver
// itself must also live until the outcome arrives, since record() writes to it. The measured time
// includes any wait behind other pages in the worker's queue.
QCoro::Task<RecipeRunOutcome> RecipeChapterResolver::runOffThread(ClientRecipe recipe, QString html, QString url,
                                                                  bool waitedOk, bool report)
{
    QElapsedTimer timer;
    timer.start();
    // Read before the hand-over, so the worker never touches the repository.
    const int minChars = manifestMinChars();
    // The worker gets its own copies of the recipe and the page; this thread only waits for the outcome.
    auto future = QtConcurrent::run(&recipeWorker(), [recipe, html = std::move(html), url, waitedOk, minChars] {
        return cutPage(recipe, html, url, waitedOk, minChars);
    });
    const RecipeRunOutcome outcome = co_await future;
    record(recipe, url, outcome, timer.elapsed(), report);
    co_return outcome;
}

// Relies on cutPage's rule that an outcome without a failure reason has its text set, and
// dereferences it on that ground. `report` governs only the analytics events; the log line and
// m_lastRun are written for each run.
void RecipeChapterResolver::record(const ClientRecipe &recipe, const QString &url, const RecipeRunOutcome &outcome, qint64 ms,
                                   bool report)
{
    if (outcome.failureReason)
        logLine(kResolverTag, QStringLiteral("%1 v%2 failed: %3 (%4ms)").arg(recipe.host, QString::number(recipe.version), *outcome.failureReason, QString::number(ms)));
    else
        logLine(kResolverTag, QStringLiteral("%1 v%2 ok: %3 chars (%4ms)").arg(recipe.host, QString::number(recipe.version), QString::number(outcome.text->size()), QString::number(ms)));
    if (report && outcome.failureReason)
        AnalyticsService::instance().logEvent(QStringLiteral("recipe_fallback"), {{QStringLiteral("host"), recipe.host},
                                                                                  {QStringLiteral("version"), recipe.version},
                                                                                  {QStringLiteral("reason"), *outcome.failureReason}});
    else if (report)
        AnalyticsService::instance().logEvent(QStringLiteral("recipe_ok"), {{QStringLiteral("host"), recipe.host},
                                                                            {QStringLiteral("version"), recipe.version},
                                                                            {QStringLiteral("ms"), ms}});
    // A failed run is kept too, with its reason and a length of 0.
    m_lastRun = RecipeLastRun{recipe.host, recipe.version, AppScope::instance().clock().nowUtc().toMSecsSinceEpoch(), ms, url,
                              outcome.failureReason, outcome.text ? int(outcome.text->size()) : 0};
}
