#pragma once

#include "core/state/keyed_registry.h"
#include "features/glossary/domain/term_rule.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>

class AppDatabase;
class AppScope;
class SqlConnection;
template <class T>
class QueryWatcher;

// The stored rule list of a novel (none without a row). Runs on the database worker.
QList<TermRule> readTermRules(SqlConnection &conn, const QString &novelKey);

// One novel's term rules, watched: the list follows every committed change of its `term_rule_sets` row,
// whoever writes it (these edits, the sync merge, a restore). Each edit rewrites the whole list in one
// transaction, made to the row as it stands inside the write, so quick edits in a row never undo each other;
// an edit whose guard fails writes nothing. After a write the rule sets are pushed to the account.
class TermRules : public QObject
{
    Q_OBJECT
public:
    TermRules(AppDatabase &db, QString novelKey);
    ~TermRules() override;

    const QString &novelKey() const { return m_novelKey; }
    bool loaded() const;
    QString error() const;
    // The last list read; empty before the first one.
    QList<TermRule> rules() const;
    // The list once it has loaded (at once when it has); the current list when the wait ends unloaded.
    QCoro::Task<QList<TermRule>> loadedRules(std::chrono::milliseconds wait);

    QCoro::Task<> addRule(TermRule rule);
    QCoro::Task<> addRules(QList<TermRule> rules);
    QCoro::Task<> updateRule(int index, TermRule rule);
    QCoro::Task<> removeRule(int index);
    QCoro::Task<> replaceRules(QList<TermRule> rules);
    QCoro::Task<> reorderRule(int from, int to);
    QCoro::Task<> toggleRule(int index, bool enabled);

signals:
    void changed();

private:
    using Edit = std::function<std::optional<QList<TermRule>>(const QList<TermRule> &)>;
    QCoro::Task<> persist(Edit edit);

    AppDatabase &m_db;
    QString m_novelKey;
    std::unique_ptr<QueryWatcher<QList<TermRule>>> m_watch;
};

// The family of term-rule lists: one per novel key while someone holds it. A scope service.
class TermRulesFamily
{
public:
    TermRulesFamily();
    static TermRulesFamily &instance();
    static std::unique_ptr<TermRulesFamily> create(AppScope &);
    std::shared_ptr<TermRules> acquire(const QString &novelKey) { return m_live.acquire(novelKey); }
    std::shared_ptr<TermRules> peek(const QString &novelKey) const { return m_live.peek(novelKey); }

private:
    KeyedRegistry<QString, TermRules> m_live;
};
