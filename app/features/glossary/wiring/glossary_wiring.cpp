#include "features/glossary/wiring/glossary_wiring.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "features/ai/data/novel_ai_settings_store.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/glossary/data/glossary_repository.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/data/term_rules_sync.h"
#include "features/glossary/domain/glossary_terms.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/downloads/data/epub_export_notifier.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QHash>
#include <unordered_map>

namespace {

constexpr std::chrono::seconds kRulesWait{3};

// One open novel's text rules: its term rules and, while its glossary is on, the fixes of the terms of its
// current glossary language (the reader's target language as the novel's text mode processes it). Any change
// of these redraws the open screens.
class NovelTextRules : public QObject
{
public:
    explicit NovelTextRules(const QString &familyKey)
        : m_key(familyKey), m_terms(TermRulesFamily::instance().acquire(familyKey)),
          m_settings(NovelAiSettingsFamily::instance().acquire(familyKey))
    {
        connect(m_terms.get(), &TermRules::changed, this, [this] { rebuild(Announce::yes); });
        connect(m_settings.get(), &NovelAiSettingsNotifier::changed, this, [this] { followLanguage(Announce::yes); });
        if (ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>())
            connect(prefs, &ReaderPrefsNotifier::prefsChanged, this, [this] { followLanguage(Announce::yes); });
        // The first build is no change: whoever asked for these rules reads them as this returns. Announced, it
        // reached the open screens while this was still being made, and a screen asking for the novel's rules
        // then made another one, and so on without end.
        followLanguage(Announce::no);
    }

    ReaderTextRules rules() const { return m_rules; }
    std::shared_ptr<TermRules> terms() const { return m_terms; }

private:
    enum class Announce { no, yes };

    void followLanguage(Announce announce)
    {
        const ReaderPrefsNotifier *prefs = AppScope::instance().find<ReaderPrefsNotifier>();
        const NovelAiSettings settings = m_settings->value();
        const bool on = glossaryRemoteEnabled() && settings.glossary;
        const QString lang = on && prefs ? aiBodyLang(prefs->state().translateTargetLang, settings) : QString();
        if (lang != m_lang || !m_glossary != lang.isEmpty()) {
            m_lang = lang;
            m_glossary.reset();
            if (!lang.isEmpty()) {
                GlossaryRepository repository(DatabaseService::instance().db());
                m_glossary = repository.watch(m_key, lang, this);
                connect(m_glossary.get(), &QueryWatcherBase::updated, this, [this] { rebuild(Announce::yes); });
            }
        }
        rebuild(announce);
    }

    void rebuild(Announce announce)
    {
        const QList<TermRule> rules = m_terms->rules();
        const QList<GlossaryFix> fixes = m_glossary ? glossaryFixRules(m_glossary->value()) : QList<GlossaryFix>();
        const bool anyRule = std::any_of(rules.begin(), rules.end(),
                                         [](const TermRule &r) { return r.enabled && !r.pattern.isEmpty(); });
        ReaderTextRules next;
        if (anyRule || !fixes.isEmpty()) {
            size_t seed = qHashRange(rules.begin(), rules.end(), 1);
            for (const GlossaryFix &fix : fixes)
                seed = qHashMulti(seed, fix.from(), fix.to());
            next.revision = int(seed);
            next.apply = [fixes, rules](const QString &text) { return applyTermRulesTo(applyGlossaryFixes(text, fixes), rules); };
        }
        if (next.revision == m_rules.revision && next.isEmpty() == m_rules.isEmpty())
            return;
        m_rules = std::move(next);
        if (announce == Announce::yes)
            emit ReaderScreenHooks::instance().textViewsChanged();
    }

    QString m_key;
    std::shared_ptr<TermRules> m_terms;
    std::shared_ptr<NovelAiSettingsNotifier> m_settings;
    QString m_lang;
    std::unique_ptr<QueryWatcher<QList<GlossaryTerm>>> m_glossary;
    ReaderTextRules m_rules;
};

// The rules of the novels whose readers are open: each loads on first use and is let go when the reader
// closes.
class OpenReaderRules final : public ReaderTextRulesSource
{
public:
    ReaderTextRules rulesFor(const QString &familyKey) override
    {
        if (familyKey.isEmpty())
            return {};
        std::unique_ptr<NovelTextRules> &held = m_held[familyKey];
        if (!held)
            held = std::make_unique<NovelTextRules>(familyKey);
        return held->rules();
    }
    // The novel's term rules, held here as `rulesFor` holds them, so the rules that load are the ones asked for.
    std::shared_ptr<TermRules> termsFor(const QString &familyKey)
    {
        rulesFor(familyKey);
        const auto held = m_held.find(familyKey);
        return held == m_held.end() ? nullptr : held->second->terms();
    }
    void release() { m_held.clear(); }

private:
    std::unordered_map<QString, std::unique_ptr<NovelTextRules>> m_held;
};

// The rule counts of the novels whose readers are open: a novel's list is followed from its first question
// on and let go when the reader closes.
class OpenReaderRuleCounts final : public TermRuleCounts
{
public:
    int countFor(const QString &familyKey) override
    {
        if (familyKey.isEmpty())
            return 0;
        std::shared_ptr<TermRules> &held = m_held[familyKey];
        if (!held) {
            held = TermRulesFamily::instance().acquire(familyKey);
            connect(held.get(), &TermRules::changed, this, [this, familyKey] { emit changed(familyKey); });
        }
        return int(held->rules().size());
    }
    void release()
    {
        for (const auto &[key, held] : m_held)
            disconnect(held.get(), nullptr, this, nullptr);
        m_held.clear();
    }

private:
    std::unordered_map<QString, std::shared_ptr<TermRules>> m_held;
};

} // namespace

void installGlossary()
{
    AppScope &scope = AppScope::instance();
    // Chapter translation reads and grows the novels' glossaries from now on.
    scope.set<ChunkGlossarySource>(std::make_unique<GlossaryChunkSource>());
    auto source = std::make_unique<OpenReaderRules>();
    OpenReaderRules *rules = source.get();
    scope.set<ReaderTextRulesSource>(std::move(source));
    auto counts = std::make_unique<OpenReaderRuleCounts>();
    OpenReaderRuleCounts *counters = counts.get();
    scope.set<TermRuleCounts>(std::move(counts));
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.textRulesFor.install([](const QString &familyKey) { return ReaderTextRulesSource::instance().rulesFor(familyKey); });
    hooks.textRulesLoaded.install([rules](const QString &familyKey) -> QCoro::Task<> {
        if (familyKey.isEmpty())
            co_return;
        const std::shared_ptr<TermRules> terms = rules->termsFor(familyKey);
        if (!terms)
            co_return;
        auto loading = terms->loadedRules(kRulesWait);
        co_await loading;
    });
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, &hooks, [rules, counters, &hooks] {
        if (!hooks.readerActive()) {
            rules->release();
            counters->release();
        }
    });
    // The library search waits for a novel's rules at most a few seconds, then searches with what it has.
    LibrarySearchRoute::termRules() = [](QString readerKey) -> QCoro::Task<QList<TermRule>> {
        const std::shared_ptr<TermRules> held = TermRulesFamily::instance().acquire(readerKey);
        auto loading = held->loadedRules(kRulesWait);
        const QList<TermRule> loaded = co_await loading;
        co_return loaded;
    };
    // An exported book goes through its novel's rules like the reader's text, with the same wait.
    EpubExportNotifier::termRules() = [](QString novelKey) -> QCoro::Task<QList<TermRule>> {
        const std::shared_ptr<TermRules> held = TermRulesFamily::instance().acquire(novelKey);
        auto loading = held->loadedRules(kRulesWait);
        const QList<TermRule> loaded = co_await loading;
        co_return loaded;
    };
    // Built now, so a switch between two signed-in users syncs the rules too.
    TermRulesSync &sync = TermRulesSync::instance();
    AccountLifecycle::instance().addSettingSync([&sync]() -> QCoro::Task<> {
        auto syncing = sync.sync();
        co_await syncing;
    });
}
