/*
 * Lets the reader preferences switch to the hosted provider only after a yes: switchToOndrelAi
 * awaits ensureConsent first and changes nothing on false, while switchFromOndrelAi asks nothing.
 * Both write through setProvider, which changes provider, model and base address in one update.
 */
#include "features/ai/presentation/hosted_ai_entry.h"

#include "core/config/preference_store.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

namespace HostedAiEntry {

namespace {

const QString kTag = QStringLiteral("HostedAi");

QCoro::Task<> setProvider(QString provider, QString model)
{
    auto updating = ReaderPrefsNotifier::instance().updatePrefs([provider, model](const ReaderPrefs &p) {
        return p.copyWith({.aiModel = model, .aiProvider = provider, .aiBaseUrl = QString()});
    });
    co_await updating;
}

} // namespace

QCoro::Task<bool> ensureConsent(AskConsent ask)
{
    const QString key = QString::fromLatin1(kConsentKey);
    try {
        if (AppScope::instance().prefs().getBool(key).value_or(false))
            co_return true;
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("consent not readable: ") + QString::fromUtf8(e.what()));
    }
    // An empty callback counts as a refusal; calling it would throw std::bad_function_call
    // instead.
    if (!ask)
        co_return false;
    auto asking = ask();
    if (!co_await asking)
        co_return false;
    try {
        // Reached only after a yes, so a refusal leaves the store untouched. A write that throws
        // is logged and the answer stays true, since the reader did agree.
        AppScope::instance().prefs().setBool(key, true);
    } catch (const std::exception &e) {
        logLine(kTag, QStringLiteral("consent not stored: ") + QString::fromUtf8(e.what()));
    }
    co_return true;
}

QCoro::Task<bool> switchToOndrelAi(AskConsent ask)
{
    auto consenting = ensureConsent(std::move(ask));
    if (!co_await consenting)
        co_return false;
    auto switching = setProvider(QStringLiteral("ondrel"), QStringLiteral("ondrel"));
    co_await switching;
    co_return true;
}

QCoro::Task<> switchFromOndrelAi()
{
    auto switching = setProvider(QStringLiteral("gemini"), QStringLiteral("gemini-2.5-flash"));
    co_await switching;
}

} // namespace HostedAiEntry
