/*
 * Keeps a watched copy of one novel's rule list and turns each edit into a read-change-write of
 * its `term_rule_sets` row. The edit methods wrap a TermRuleEdits function in a lambda and hand it
 * to persist, which applies it inside a transaction. An edit does not touch the list held in
 * memory: that list follows when the watcher reads the table again and `changed` is emitted. A
 * written edit then starts a push through TermRulesSync.
 */
#include "features/glossary/data/term_rules_store.h"

#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/term_rule_sets_table.h"
#include "core/platform/clock.h"
#include "core/platform/signal_wait.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/glossary/data/term_rules_sync.h"

QList<TermRule> readTermRules(SqlConnection &conn, const QString &novelKey)
{
    const QList<SqlRow> rows = conn.select(QStringLiteral("SELECT rules_json FROM term_rule_sets WHERE novel_key = ?"),
                                           {sqlText(novelKey)});
    // A row may exist with a NULL rules_json, which reads the same as having no row at all.
    if (rows.isEmpty() || isSqlNull(rows.first().values().value(0)))
        return {};
    return TermRule::decodeList(sqlValueText(rows.first().values().value(0)));
}

TermRules::TermRules(AppDatabase &db, QString novelKey) : m_db(db), m_novelKey(std::move(novelKey))
{
    // The query captures the key by value, so it needs nothing from this object when it runs on
    // the worker.
    m_watch = m_db.watch<QList<TermRule>>({QStringLiteral("term_rule_sets")},
                                          [key = m_novelKey](SqlConnection &conn) { return readTermRules(conn, key); },
                                          this);
    connect(m_watch.get(), &QueryWatcherBase::updated, this, &TermRules::changed);
}

TermRules::~TermRules() = default;

bool TermRules::loaded() const
{
    return m_watch->hasValue();
}

QString TermRules::error() const
{
    return m_watch->error();
}

QList<TermRule> TermRules::rules() const
{
    return m_watch->value();
}

QCoro::Task<QList<TermRule>> TermRules::loadedRules(std::chrono::milliseconds wait)
{
    // The owner may be destroyed while the wait is suspended. The guard is checked before any
    // member is used again, and a vanished owner gives an empty list.
    const OwnerGuard self(this);
    if (!loaded()) {
        auto waiting = signalWithin(m_watch.get(), &QueryWatcherBase::updated, wait);
        co_await waiting;
        if (!self)
            co_return QList<TermRule>();
    }
    co_return rules();
}

// The edit gets the stored list, not the watched one, which may lag behind. The key, edit and time
// are moved or copied into the job, and no member is used after the await.
QCoro::Task<> TermRules::persist(Edit edit)
{
    const QDateTime now = AppScope::instance().clock().now();
    auto writing = m_db.runInTransaction([key = m_novelKey, edit = std::move(edit), now](SqlConnection &conn) {
        const std::optional<QList<TermRule>> next = edit(readTermRules(conn, key));
        // An edit that returns nullopt leaves the row and its updated_at alone, and `false` keeps
        // the push from starting.
        if (!next)
            return false;
        // synced_at stays out of the write: an existing stamp is kept, a new row has none.
        TermRuleSetsCompanion row = TermRuleSetsCompanion::insert(key, now);
        row.rulesJson = Value<QString>(TermRule::encodeList(*next));
        const TermRuleSetsTable table;
        conn.execute(table.upsert(row, {QStringLiteral("novel_key")}));
        return true;
    });
    const bool written = co_await writing;
    if (written)
        TermRulesSync::instance().startPush();
}

QCoro::Task<> TermRules::addRule(TermRule rule)
{
    auto writing = persist([rule](const QList<TermRule> &rules) { return TermRuleEdits::add(rules, rule); });
    co_await writing;
}

QCoro::Task<> TermRules::addRules(QList<TermRule> incoming)
{
    auto writing = persist([incoming](const QList<TermRule> &rules) { return TermRuleEdits::addAll(rules, incoming); });
    co_await writing;
}

QCoro::Task<> TermRules::updateRule(int index, TermRule rule)
{
    // The index is resolved against the list stored at write time, so it points at another rule if
    // an earlier edit has moved the entries.
    auto writing = persist([index, rule](const QList<TermRule> &rules) { return TermRuleEdits::update(rules, index, rule); });
    co_await writing;
}

QCoro::Task<> TermRules::removeRule(int index)
{
    auto writing = persist([index](const QList<TermRule> &rules) { return TermRuleEdits::remove(rules, index); });
    co_await writing;
}

QCoro::Task<> TermRules::replaceRules(QList<TermRule> replacement)
{
    // The stored list is ignored here, so the replacement wins over whatever was written before
    // it.
    auto writing = persist([replacement](const QList<TermRule> &) -> std::optional<QList<TermRule>> {
        return TermRuleEdits::distinct(replacement);
    });
    co_await writing;
}

QCoro::Task<> TermRules::reorderRule(int from, int to)
{
    auto writing = persist([from, to](const QList<TermRule> &rules) { return TermRuleEdits::reorder(rules, from, to); });
    co_await writing;
}

QCoro::Task<> TermRules::toggleRule(int index, bool enabled)
{
    auto writing = persist([index, enabled](const QList<TermRule> &rules) { return TermRuleEdits::toggle(rules, index, enabled); });
    co_await writing;
}

TermRulesFamily::TermRulesFamily()
    : m_live([](const QString &key) { return std::make_unique<TermRules>(DatabaseService::instance().db(), key); })
{
}

TermRulesFamily &TermRulesFamily::instance()
{
    return AppScope::instance().get<TermRulesFamily>();
}

std::unique_ptr<TermRulesFamily> TermRulesFamily::create(AppScope &)
{
    return std::make_unique<TermRulesFamily>();
}
