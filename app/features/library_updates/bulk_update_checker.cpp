/*
 * Checks a list of novels for updates one at a time and keeps the progress in a single
 * BulkCheckState. For each key run() reads the novel's row, awaits NovelUpdateChecker and appends
 * the outcome as a result. Every step goes through publish(), which replaces the whole state and
 * emits changed(), so a listener sees complete states. cancel() just sets a flag that run() looks
 * at between novels, so a check under way is finished first.
 */
#include "features/library_updates/bulk_update_checker.h"

#include "core/database/app_database.h"
#include "core/database/app_database_jobs.h"
#include "core/database/database_service.h"
#include "core/database/tables/generated/novels_table.h"
#include "core/logging/log.h"
#include "core/state/app_scope.h"

namespace {
const QString kBulkTag = QStringLiteral("BulkUpdateChecker");
} // namespace

QList<BulkCheckResult> BulkCheckState::byStatus(BulkCheckStatus status) const
{
    QList<BulkCheckResult> out;
    for (const BulkCheckResult &result : results)
        if (result.status == status)
            out.append(result);
    return out;
}

BulkUpdateChecker &BulkUpdateChecker::instance()
{
    return AppScope::instance().get<BulkUpdateChecker>();
}

std::unique_ptr<BulkUpdateChecker> BulkUpdateChecker::create(AppScope &)
{
    return std::make_unique<BulkUpdateChecker>();
}

void BulkUpdateChecker::publish(BulkCheckState state)
{
    m_state = std::move(state);
    emit changed();
}

// Tests the alternatives in turn and takes what is left as CheckUpdateFailed. An alternative added
// to the variant needs its own test here, or std::get throws std::bad_variant_access.
BulkCheckStatus BulkUpdateChecker::statusOf(const CheckUpdateOutcome &outcome)
{
    if (std::holds_alternative<CheckUpdateNewChapters>(outcome))
        return BulkCheckStatus::updated;
    if (std::holds_alternative<CheckUpdateNoChange>(outcome))
        return BulkCheckStatus::noChange;
    if (std::holds_alternative<CheckUpdateNeedsInteraction>(outcome))
        return BulkCheckStatus::needsAttention;
    // A closed browser window is the person's call, not a failure of the source.
    return std::get<CheckUpdateFailed>(outcome).cancelled ? BulkCheckStatus::needsAttention : BulkCheckStatus::failed;
}

void BulkUpdateChecker::cancel()
{
    if (!m_state.running)
        return;
    logLine(kBulkTag, QStringLiteral("cancel requested"));
    m_cancelRequested = true;
}

QCoro::Task<> BulkUpdateChecker::run(QStringList novelKeys, QPointer<QObject> context, bool allowVisibleWebView)
{
    // Nothing is awaited between this test and publish(start), so a second call on the same thread
    // finds running set and returns.
    if (m_state.running || novelKeys.isEmpty())
        co_return;
    const QPointer<BulkUpdateChecker> self(this);
    // Noted now because a null pointer later could mean either that no context was given or that
    // it has been destroyed.
    const bool hasContext = !context.isNull();
    m_cancelRequested = false;
    BulkCheckState start;
    start.running = true;
    start.total = int(novelKeys.size());
    publish(start);
    logLine(kBulkTag, QStringLiteral("start — %1 novel(s), visible=%2 escalate=true")
                          .arg(novelKeys.size())
                          .arg(allowVisibleWebView ? QStringLiteral("true") : QStringLiteral("false")));
    // Tested again after awaits, during which the checker or the screen may go. Without a context,
    // only the checker's own end counts.
    auto gone = [&] { return !self || (hasContext && !context); };
    for (const QString &key : novelKeys) {
        if (m_cancelRequested) {
            logLine(kBulkTag, QStringLiteral("cancelled after %1").arg(m_state.done()));
            break;
        }
        if (gone())
            break;
        auto reading = DatabaseService::instance().db().run([key](SqlConnection &conn) {
            const QList<NovelLocal> rows =
                conn.selectRows(NovelsTable(), QStringLiteral("SELECT * FROM novels WHERE novel_key = ? LIMIT 1"), {key});
            return rows.isEmpty() ? std::optional<NovelLocal>() : std::optional<NovelLocal>(rows.first());
        });
        std::optional<NovelLocal> novel;
        try {
            novel = co_await reading;
        } catch (...) {
            novel.reset();
        }
        if (gone())
            break;
        // A novel that isn't in the table, or whose read threw, is skipped without a result, so
        // done() can end below total: five keys with one missing give four results.
        if (!novel)
            continue;
        BulkCheckState current = m_state;
        current.currentTitle = novel->title;
        current.currentKey = novel->novelKey;
        current.currentPhase = CheckUpdatePhase::loadingPage;
        publish(current);
        CheckUpdateOptions options;
        options.allowVisibleWebView = allowVisibleWebView;
        options.context = context;
        options.hasContext = hasContext;
        // Holds a weak pointer and drops phases that come after the run has ended or a cancel was
        // asked for.
        options.onPhase = [self](CheckUpdatePhase phase) {
            if (!self || !self->m_state.running || self->m_cancelRequested)
                return;
            BulkCheckState next = self->m_state;
            next.currentPhase = phase;
            self->publish(next);
        };
        auto checking = NovelUpdateChecker::instance().check(*novel, {}, options);
        CheckUpdateOutcome outcome = co_await checking;
        if (!self)
            co_return;
        // The second try is for a hidden check that met a page needing a person, and not after a
        // cancel or once the screen is gone. Its outcome replaces the first, so the novel still
        // gets one result.
        if (std::holds_alternative<CheckUpdateNeedsInteraction>(outcome) && !allowVisibleWebView && !m_cancelRequested
            && !gone()) {
            logLine(kBulkTag, QStringLiteral("%1: escalating to the visible WebView — %2")
                                  .arg(key, std::get<CheckUpdateNeedsInteraction>(outcome).reason));
            BulkCheckState challenge = m_state;
            challenge.currentPhase = CheckUpdatePhase::solvingChallenge;
            publish(challenge);
            options.allowVisibleWebView = true;
            auto retrying = NovelUpdateChecker::instance().check(*novel, {}, options);
            outcome = co_await retrying;
            if (!self)
                co_return;
        }
        // Copied afresh from m_state, because phase callbacks may have replaced it during the
        // check.
        BulkCheckState finished = m_state;
        finished.results.append(BulkCheckResult{key, statusOf(outcome)});
        publish(finished);
    }
    if (!self)
        co_return;
    // Results and total stay for the summary. After a cancel at 2 of 5, currentPosition() gives 2,
    // where it gave 3 during the third check.
    BulkCheckState end = m_state;
    end.running = false;
    end.currentTitle.reset();
    end.currentKey.reset();
    end.currentPhase.reset();
    publish(end);
    logLine(kBulkTag, QStringLiteral("done — %1 updated, %2 unchanged, %3 need a human, %4 failed")
                          .arg(end.byStatus(BulkCheckStatus::updated).size())
                          .arg(end.byStatus(BulkCheckStatus::noChange).size())
                          .arg(end.byStatus(BulkCheckStatus::needsAttention).size())
                          .arg(end.byStatus(BulkCheckStatus::failed).size()));
}
