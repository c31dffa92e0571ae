/*
 * Supplies the update status page with its rows, selection and wording, worked out at each read
 * from NovelsByStaleness for the novels and BulkUpdateChecker for the run. Changes in either are
 * passed on as this model's changed(), which makes the views read again. The model itself keeps
 * the selection, filled once by seedOnce() and then edited by the toggles. start() and
 * runNeedsAttention() both go through runKeys(), which awaits the run and then reloads the shelf
 * lists.
 */
#include "features/library_updates/library_update_status_model.h"

#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "features/library/presentation/providers/library_notifier.h"
#include "features/library_updates/bulk_update_checker.h"
#include "features/library_updates/novels_by_staleness.h"
#include "features/novel/chapters/data/novel_update_checker.h"
#include "l10n/gen/keys/library.h"
#include "shared/utils/source_url.h"
#include "shared/utils/text_utils.h"
#include "l10n/localizations.h"

#include <QPointer>
#include <cmath>

namespace {

// A missing date and an invalid one both read as never checked.
QString lastCheckText(const NovelLocal &novel)
{
    if (!novel.lastCheckedAt || !novel.lastCheckedAt->isValid())
        return L10n::libraryUpdateStatusNever();
    return formatRelativeTime(*novel.lastCheckedAt, RelativeTimeTexts{});
}

QString statusName(BulkCheckStatus status)
{
    // Without a default case the compiler can warn when a status is added and not named here; the
    // return below covers values outside the enum.
    switch (status) {
    case BulkCheckStatus::updated:
        return QStringLiteral("updated");
    case BulkCheckStatus::noChange:
        return QStringLiteral("noChange");
    case BulkCheckStatus::needsAttention:
        return QStringLiteral("needsAttention");
    case BulkCheckStatus::failed:
        return QStringLiteral("failed");
    }
    return {};
}

} // namespace

LibraryUpdateStatusModel::LibraryUpdateStatusModel(QObject *parent) : QObject(parent)
{
    // The progress, summary and rows are worded when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &LibraryUpdateStatusModel::changed);
    // Seeds before emitting, so the first read after the novels arrive already finds the stale
    // ones selected.
    connect(&NovelsByStaleness::instance(), &NovelsByStaleness::changed, this, [this] {
        seedOnce();
        emit changed();
    });
    connect(&BulkUpdateChecker::instance(), &BulkUpdateChecker::changed, this, &LibraryUpdateStatusModel::changed);
    // The novels may have been loaded before this model was made, and then no signal need follow,
    // so seeding is tried at once.
    seedOnce();
}

bool LibraryUpdateStatusModel::loading() const
{
    // A failed load counts as finished, so the page can show the error instead of waiting on.
    return !NovelsByStaleness::instance().loaded() && error().isEmpty();
}

QString LibraryUpdateStatusModel::error() const
{
    return NovelsByStaleness::instance().error();
}

void LibraryUpdateStatusModel::seedOnce()
{
    // Once seeded, later changes of the novel list leave the person's own ticks alone. A call
    // before the novels are loaded doesn't use up the one chance.
    if (m_seeded || !NovelsByStaleness::instance().loaded())
        return;
    m_seeded = true;
    // Read once, so all novels are judged against the same moment.
    const QDateTime now = AppScope::instance().clock().now();
    for (const NovelLocal &novel : NovelsByStaleness::instance().novels())
        if (updateCheckModeOf(novel) == UpdateCheckMode::manual && isStaleManual(novel, now))
            m_selected.append(novel.novelKey);
}

QStringList LibraryUpdateStatusModel::manualKeys() const
{
    QStringList keys;
    for (const NovelLocal &novel : NovelsByStaleness::instance().novels())
        if (updateCheckModeOf(novel) == UpdateCheckMode::manual)
            keys.append(novel.novelKey);
    return keys;
}

QVariantList LibraryUpdateStatusModel::manualRows() const
{
    QVariantList out;
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    const QDateTime now = AppScope::instance().clock().now();
    for (const NovelLocal &novel : NovelsByStaleness::instance().novels()) {
        if (updateCheckModeOf(novel) != UpdateCheckMode::manual)
            continue;
        QString status;
        // The novel being checked comes before any stored result. An empty currentKey equals no
        // key, so no row reads as running before the first novel is published.
        if (state.running && state.currentKey == novel.novelKey) {
            status = QStringLiteral("running");
        } else {
            // Results outlast their run, so the rows keep these marks until the next one starts. A
            // novel with no result keeps an empty status.
            for (const BulkCheckResult &result : state.results)
                if (result.novelKey == novel.novelKey) {
                    status = statusName(result.status);
                    break;
                }
        }
        out.append(QVariantMap{{QStringLiteral("key"), novel.novelKey},
                               {QStringLiteral("title"), novel.title},
                               {QStringLiteral("host"), sourceNameFromUrl(novel.sourceUrl)},
                               {QStringLiteral("lastCheck"), lastCheckText(novel)},
                               {QStringLiteral("stale"), isStaleManual(novel, now)},
                               {QStringLiteral("selected"), m_selected.contains(novel.novelKey)},
                               {QStringLiteral("status"), status}});
    }
    return out;
}

QVariantList LibraryUpdateStatusModel::autoRows() const
{
    QVariantList out;
    for (const NovelLocal &novel : NovelsByStaleness::instance().novels()) {
        const UpdateCheckMode mode = updateCheckModeOf(novel);
        // Novels of any other mode are left out here; the manual ones are listed by manualRows().
        if (mode != UpdateCheckMode::automatic && mode != UpdateCheckMode::completed)
            continue;
        const bool completed = mode == UpdateCheckMode::completed;
        out.append(QVariantMap{{QStringLiteral("key"), novel.novelKey},
                               {QStringLiteral("title"), novel.title},
                               {QStringLiteral("host"), sourceNameFromUrl(novel.sourceUrl)},
                               {QStringLiteral("detail"), completed ? L10n::libraryUpdateStatusCompleted() : lastCheckText(novel)},
                               {QStringLiteral("completed"), completed}});
    }
    return out;
}

bool LibraryUpdateStatusModel::allSelected() const
{
    return m_selected.size() == manualKeys().size();
}

// Ignored during a run. A key is added at most once, since start() passes the list on as it is and
// a duplicate would be checked twice.
void LibraryUpdateStatusModel::toggle(const QString &key, bool selected)
{
    if (running())
        return;
    if (selected && !m_selected.contains(key))
        m_selected.append(key);
    else if (!selected)
        m_selected.removeAll(key);
    emit changed();
}

// A partial selection is filled first: with one of three manual novels selected, the first call
// selects all three and the next clears them.
void LibraryUpdateStatusModel::toggleAll()
{
    if (allSelected())
        m_selected.clear();
    else
        m_selected = manualKeys();
    emit changed();
}

bool LibraryUpdateStatusModel::running() const
{
    return BulkUpdateChecker::instance().state().running;
}

// Stays true after a run that left results, so its summary can still be read.
bool LibraryUpdateStatusModel::showsPanel() const
{
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    return state.running || !state.results.isEmpty();
}

QString LibraryUpdateStatusModel::currentTitle() const
{
    return L10n::libraryUpdateStatusChecking(BulkUpdateChecker::instance().state().currentTitle.value_or(QString()));
}

// Counts the novel in progress: with 2 of 5 done, a running check shows position 3.
QString LibraryUpdateStatusModel::progressText() const
{
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    return L10n::libraryUpdateStatusProgress(state.currentPosition(), state.total);
}

// Gives the key of a text, not the text itself. With no phase set it falls back to the loading
// one.
QString LibraryUpdateStatusModel::phaseKey() const
{
    const std::optional<CheckUpdatePhase> phase = BulkUpdateChecker::instance().state().currentPhase;
    switch (phase.value_or(CheckUpdatePhase::loadingPage)) {
    case CheckUpdatePhase::loadingPage:
        return QStringLiteral("libraryUpdateStatusPhaseLoading");
    case CheckUpdatePhase::solvingChallenge:
        return QStringLiteral("libraryUpdateStatusPhaseChallenge");
    case CheckUpdatePhase::readingPage:
        return QStringLiteral("libraryUpdateStatusPhaseReading");
    case CheckUpdatePhase::fetchingChapters:
        return QStringLiteral("libraryUpdateStatusPhaseChapters");
    case CheckUpdatePhase::saving:
        return QStringLiteral("libraryUpdateStatusPhaseSaving");
    }
    return {};
}

// Counts finished novels only: while the second of four is checked the value is 0.25. Without a
// total it is -1, outside the range of a real share.
double LibraryUpdateStatusModel::progressValue() const
{
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    return state.total > 0 ? double(state.done()) / state.total : -1;
}

// Leaves out counts of zero, so the text is empty until the first result is in.
QString LibraryUpdateStatusModel::tallyText() const
{
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    QStringList parts;
    if (const int n = int(state.byStatus(BulkCheckStatus::updated).size()))
        parts << L10n::libraryUpdateStatusSummaryUpdated(n);
    if (const int n = int(state.byStatus(BulkCheckStatus::noChange).size()))
        parts << L10n::libraryUpdateStatusSummaryUnchanged(n);
    if (const int n = int(state.byStatus(BulkCheckStatus::needsAttention).size()))
        parts << L10n::libraryUpdateStatusSummaryNeedsYou(n);
    if (const int n = int(state.byStatus(BulkCheckStatus::failed).size()))
        parts << L10n::libraryUpdateStatusSummaryFailed(n);
    return parts.join(QStringLiteral(" · "));
}

// Unlike tallyText(), names the updated and unchanged counts even at zero: three updated and one
// failed give updated 3, unchanged 0, failed 1.
QString LibraryUpdateStatusModel::summaryText() const
{
    const BulkCheckState &state = BulkUpdateChecker::instance().state();
    QStringList parts{L10n::libraryUpdateStatusSummaryUpdated(int(state.byStatus(BulkCheckStatus::updated).size())),
                      L10n::libraryUpdateStatusSummaryUnchanged(int(state.byStatus(BulkCheckStatus::noChange).size()))};
    if (const int n = needsAttentionCount())
        parts << L10n::libraryUpdateStatusSummaryNeedsYou(n);
    if (const int n = int(state.byStatus(BulkCheckStatus::failed).size()))
        parts << L10n::libraryUpdateStatusSummaryFailed(n);
    return parts.join(QStringLiteral(" · "));
}

int LibraryUpdateStatusModel::needsAttentionCount() const
{
    return int(BulkUpdateChecker::instance().state().byStatus(BulkCheckStatus::needsAttention).size());
}

// Reckons 8 seconds a novel and rounds up to whole minutes: 10 novels make 80 seconds, so 2
// minutes. One novel still gives 1, and 7500 would make 1000 but stop at 999.
int LibraryUpdateStatusModel::estimateMinutes(int novels)
{
    if (novels <= 0)
        return 0;
    return std::clamp(int(std::ceil(8.0 * novels / 60.0)), 1, 999);
}

void LibraryUpdateStatusModel::runKeys(QStringList keys, bool allowVisible)
{
    if (keys.isEmpty())
        return;
    // The values go in as parameters so that they live in the coroutine's frame. The model serves
    // as the run's context, so destroying it stops the run before its next novel.
    [](QPointer<LibraryUpdateStatusModel> self, QStringList keys, bool allowVisible) -> QCoro::Task<> {
        auto running = BulkUpdateChecker::instance().run(keys, QPointer<QObject>(self.data()), allowVisible);
        co_await running;
        if (self)
            LibraryNotifier::invalidateAll();
    }(QPointer<LibraryUpdateStatusModel>(this), keys, allowVisible);
}

// The keys are copied, so ticks changed later don't touch this run. It starts hidden; run() turns
// to the visible browser by itself where a novel needs it.
void LibraryUpdateStatusModel::start()
{
    runKeys(m_selected, false);
}

void LibraryUpdateStatusModel::cancel()
{
    BulkUpdateChecker::instance().cancel();
}

void LibraryUpdateStatusModel::runNeedsAttention()
{
    // Collected before the run starts, because run() begins by publishing a state without results.
    // Afterwards the summary covers just these novels.
    QStringList keys;
    for (const BulkCheckResult &result : BulkUpdateChecker::instance().state().byStatus(BulkCheckStatus::needsAttention))
        keys.append(result.novelKey);
    // Visible from the first try, so run() makes no second one for these novels.
    runKeys(keys, true);
}
