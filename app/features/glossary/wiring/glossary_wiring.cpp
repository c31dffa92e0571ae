#include "features/glossary/wiring/glossary_wiring.h"

#include "core/state/app_scope.h"
#include "features/auth/presentation/account_lifecycle.h"
#include "features/glossary/data/term_rules_store.h"
#include "features/glossary/data/term_rules_sync.h"
#include "features/glossary/seams/reader_text_rules.h"
#include "features/library/presentation/screens/library_search_route.h"
#include "features/reader/screen/reader_screen_seams.h"

#include <QHash>

namespace {

constexpr std::chrono::seconds kRulesWait{3};

// The rules of a list: none when no rule would change anything, else a revision from the whole list.
ReaderTextRules textRulesOf(const QList<TermRule> &rules)
{
    const bool anyActive = std::any_of(rules.begin(), rules.end(),
                                       [](const TermRule &r) { return r.enabled && !r.pattern.isEmpty(); });
    if (!anyActive)
        return {};
    return ReaderTextRules{int(qHashRange(rules.begin(), rules.end(), 1)),
                           [rules](const QString &text) { return applyTermRulesTo(text, rules); }};
}

// The rules of the novels whose readers are open: each list loads on first use and redraws the open screens
// whenever it changes. They are let go when the reader closes.
class OpenReaderRules final : public ReaderTextRulesSource
{
public:
    ReaderTextRules rulesFor(const QString &familyKey) override
    {
        if (familyKey.isEmpty())
            return {};
        std::shared_ptr<TermRules> &held = m_held[familyKey];
        if (!held) {
            held = TermRulesFamily::instance().acquire(familyKey);
            QObject::connect(held.get(), &TermRules::changed, &ReaderScreenHooks::instance(),
                             &ReaderScreenHooks::textViewsChanged);
        }
        return textRulesOf(held->rules());
    }
    void release() { m_held.clear(); }

private:
    QHash<QString, std::shared_ptr<TermRules>> m_held;
};

} // namespace

void installGlossary()
{
    AppScope &scope = AppScope::instance();
    auto source = std::make_unique<OpenReaderRules>();
    OpenReaderRules *rules = source.get();
    scope.set<ReaderTextRulesSource>(std::move(source));
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    hooks.textRulesFor = [](const QString &familyKey) { return ReaderTextRulesSource::instance().rulesFor(familyKey); };
    QObject::connect(&hooks, &ReaderScreenHooks::readerActiveChanged, &hooks, [rules, &hooks] {
        if (!hooks.readerActive())
            rules->release();
    });
    // The library search waits for a novel's rules at most a few seconds, then searches with what it has.
    LibrarySearchRoute::termRules() = [](QString readerKey) -> QCoro::Task<QList<TermRule>> {
        const std::shared_ptr<TermRules> held = TermRulesFamily::instance().acquire(readerKey);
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
