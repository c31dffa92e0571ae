/*
 * Presents one novel's term rules as filtered rows and passes edits to the shared TermRules, whose
 * `changed` signal returns as `rowsChanged`. Rows are built from the current rules at each read,
 * so no copy has to be kept in step. List edits are started without waiting, while
 * `finishSelectionEdit` waits for its write before showing the notice. `keepForUndo` has to run
 * before the selection editor opens, because its snapshot is what that notice's undo restores.
 */
#include "features/glossary/presentation/term_rules_sheet_model.h"

#include "core/logging/log.h"
#include "core/state/started_task.h"
#include "features/glossary/data/term_rules_store.h"
#include "l10n/gen/keys/library.h"
#include "l10n/gen/keys/reader.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include <QPointer>
#include <chrono>

namespace {

// An edit started from the sheet and not awaited: the list shows what is stored.
void startEdit(QCoro::Task<> edit)
{
    startLoggedTask(std::move(edit), QStringLiteral("TermRules"), QStringLiteral("edit failed: "));
}

} // namespace

TermRulesSheetModel::TermRulesSheetModel(QObject *parent) : QObject(parent)
{
    m_highlight.setSingleShot(true);
    m_highlight.setInterval(kHighlightMs);
    connect(&m_highlight, &QTimer::timeout, this, [this] {
        // `rowOf` compares with this value, so it is cleared before the signal makes the view read
        // the rows again.
        m_lastAdded.reset();
        emit rowsChanged();
    });
}

TermRulesSheetModel::~TermRulesSheetModel() = default;

void TermRulesSheetModel::setNovelKey(const QString &key)
{
    if (key == m_novelKey)
        return;
    m_novelKey = key;
    // The old rules object may live on with other holders; without this, its changes would still
    // refresh this sheet.
    if (m_rules)
        disconnect(m_rules.get(), nullptr, this, nullptr);
    // With an empty key there is no rules object: the list reads as empty and edits do nothing.
    m_rules = key.isEmpty() ? nullptr : TermRulesFamily::instance().acquire(key);
    if (m_rules)
        connect(m_rules.get(), &TermRules::changed, this, &TermRulesSheetModel::rowsChanged);
    emit novelKeyChanged();
    emit rowsChanged();
}

void TermRulesSheetModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit rowsChanged();
}

QList<TermRule> TermRulesSheetModel::current() const
{
    return m_rules ? m_rules->rules() : QList<TermRule>();
}

int TermRulesSheetModel::ruleCount() const
{
    return int(current().size());
}

// The highlight is matched by the rule's content, not its index, so it follows the new rule if
// rows move.
QVariantMap TermRulesSheetModel::rowOf(int index, const TermRule &rule) const
{
    return {{QStringLiteral("index"), index},
            {QStringLiteral("pattern"), rule.pattern},
            {QStringLiteral("replacement"), rule.replacement},
            {QStringLiteral("description"), rule.description},
            {QStringLiteral("enabled"), rule.enabled},
            {QStringLiteral("highlighted"), m_lastAdded && *m_lastAdded == rule}};
}

QVariantList TermRulesSheetModel::rows() const
{
    const QList<TermRule> rules = current();
    const QString q = m_query.trimmed().toLower();
    QVariantList out;
    for (int i = 0; i < rules.size(); ++i) {
        const TermRule &r = rules[i];
        if (!q.isEmpty() && !r.pattern.toLower().contains(q) && !r.replacement.toLower().contains(q)
            && !r.description.toLower().contains(q))
            continue;
        // Passes the place in the whole list, not among the matches. If only the third rule
        // matches, its row carries index 2, which `toggle` and `remove` can use as it is.
        out.append(rowOf(i, r));
    }
    return out;
}

void TermRulesSheetModel::toggle(int index, bool enabled)
{
    if (m_rules)
        startEdit(m_rules->toggleRule(index, enabled));
}

void TermRulesSheetModel::remove(int index)
{
    if (m_rules)
        startEdit(m_rules->removeRule(index));
}

void TermRulesSheetModel::drop(int from, int to)
{
    // `to` counts the dragged row as still in the list, and taking it out shifts later rows up by
    // one. Dragging row 1 to before row 4 gives 3; dragging row 4 to before row 1 stays 1.
    if (m_rules)
        startEdit(m_rules->reorderRule(from, from < to ? to - 1 : to));
}

bool TermRulesSheetModel::save(int index, const QString &pattern, const QString &replacement,
                               const QString &description, bool enabled)
{
    // False means no row was added, so it covers a refused save as well as an update in place.
    if (!m_rules || pattern.isEmpty())
        return false;
    const TermRule rule{pattern, replacement, enabled, sanitizeRuleDescription(description.trimmed())};
    if (index >= 0) {
        startEdit(m_rules->updateRule(index, rule));
        return false;
    }
    const QList<TermRule> rules = current();
    for (int i = 0; i < rules.size(); ++i) {
        // The match is exact, including case. The existing rule keeps its position and takes the
        // new content.
        if (rules[i].pattern == pattern) {
            startEdit(m_rules->updateRule(i, rule));
            return false;
        }
    }
    startEdit(m_rules->addRule(rule));
    m_lastAdded = rule;
    // Starting a running timer restarts it, so a second rule added a second later still gets its
    // full highlight time.
    m_highlight.start();
    emit added();
    return true;
}

QVariantMap TermRulesSheetModel::ruleForSelection(const QString &selection) const
{
    const QList<TermRule> rules = current();
    const int index = findTermRuleForSelection(rules, selection);
    return index < 0 ? QVariantMap() : rowOf(index, rules[index]);
}

void TermRulesSheetModel::removeMatching(int index, const QString &pattern)
{
    const QList<TermRule> rules = current();
    // The list may have changed since the selection was looked up, so both index and pattern must
    // still fit; otherwise nothing is removed.
    if (m_rules && index >= 0 && index < rules.size() && rules[index].pattern == pattern)
        startEdit(m_rules->removeRule(index));
}

void TermRulesSheetModel::keepForUndo()
{
    m_undo = current();
}

void TermRulesSheetModel::finishSelectionEdit(int index, const QString &pattern, const QVariant &result)
{
    const QVariantMap answer = result.toMap();
    // A cancelled editor passes no map, which converts to an empty one and ends here.
    if (!m_rules || answer.isEmpty())
        return;
    // Captures nothing and takes everything as parameters, which the coroutine frame keeps. Its
    // share of `rules` lets the edit finish on the right novel even if the sheet closes or
    // switches.
    auto run = [](QPointer<TermRulesSheetModel> self, std::shared_ptr<TermRules> rules, QList<TermRule> before,
                  int index, QString pattern, QVariantMap answer) -> QCoro::Task<> {
        QString message;
        try {
            if (answer.value(QStringLiteral("deleted")).toBool()) {
                const QList<TermRule> list = rules->rules();
                if (index >= 0 && index < list.size() && list[index].pattern == pattern)
                    co_await rules->removeRule(index);
                message = L10n::readerTermRuleRemoved(pattern);
            } else {
                const TermRule rule{answer.value(QStringLiteral("pattern")).toString(),
                                    answer.value(QStringLiteral("replacement")).toString(),
                                    answer.value(QStringLiteral("enabled"), true).toBool(),
                                    sanitizeRuleDescription(answer.value(QStringLiteral("description")).toString().trimmed())};
                // An empty pattern ends the edit with nothing stored and no notice.
                if (rule.pattern.isEmpty())
                    co_return;
                if (index >= 0)
                    co_await rules->updateRule(index, rule);
                else
                    co_await rules->addRule(rule);
                message = index >= 0 ? L10n::readerTermRuleUpdated() : L10n::readerTermRuleAdded();
            }
        } catch (const std::exception &e) {
            logLine(QStringLiteral("TermRules"), QStringLiteral("edit failed: ") + QString::fromUtf8(e.what()));
            // Leaving here keeps a failed edit from being announced or offering an undo.
            co_return;
        }
        if (!self)
            co_return;
        // Undo puts the whole list back as it was before the editor opened, the rule's place included.
        AppNotices::instance().hideCurrent();
        // The callback holds its own share of the rules and a copy of the old list, so Undo works
        // after the sheet has closed.
        AppNotices::instance().show(message, L10n::libraryRemoveUndo(), std::chrono::seconds(5), [rules, before] {
            startEdit(rules->replaceRules(before));
        });
        emit self->selectionEditTold(message);
    };
    // Dropping the task object does not stop the coroutine; QCoro lets it run to its end.
    auto task = run(this, m_rules, m_undo, index, pattern, answer);
    Q_UNUSED(task);
}
