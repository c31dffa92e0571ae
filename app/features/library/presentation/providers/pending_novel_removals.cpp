/*
 * Hides novels at once and removes them later, so that a removal can be undone. schedule() opens a
 * numbered batch, adds its keys to the hidden set and starts a timed window. The batch then leaves
 * m_batches exactly once: through undo(), or through commit() when the window ends, the
 * application goes to the background or the close work runs. Whoever takes it out owns the keys
 * and finally calls dropKeys(), which updates the hidden set and notifies.
 */
#include "features/library/presentation/providers/pending_novel_removals.h"

#include "features/auth/domain/account_state.h"
#include "features/library/data/library_service.h"

#include "core/analytics/analytics_service.h"
#include "core/logging/log.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"
#include "core/state/close_work.h"
#include "l10n/gen/keys/library.h"

#include <QGuiApplication>

namespace {
const QString kRemovalsTag = QStringLiteral("PendingNovelRemovals");
}

PendingNovelRemovals::PendingNovelRemovals(LibraryService &service, std::function<std::optional<bool>()> accountIsGuest,
                                           QObject *parent)
    : QObject(parent), m_service(service), m_accountIsGuest(std::move(accountIsGuest))
{
}

PendingNovelRemovals &PendingNovelRemovals::instance()
{
    return AppScope::instance().get<PendingNovelRemovals>();
}

std::unique_ptr<PendingNovelRemovals> PendingNovelRemovals::create(AppScope &scope)
{
    // The account is read when a batch is carried out; without an account source there is no account yet.
    return std::make_unique<PendingNovelRemovals>(scope.get<LibraryService>(), []() -> std::optional<bool> {
        const AccountStateSource *source = AppScope::instance().find<AccountStateSource>();
        // An account that has not loaded yet counts as unknown, the same as no source; commit()
        // treats unknown as not signed in.
        if (!source || !source->current().loaded)
            return std::nullopt;
        return source->current().isGuest;
    });
}

PendingNovelRemovals::~PendingNovelRemovals()
{
    // Open batches are forgotten: their windows find nothing to do when they end. (The database's close
    // carries them out before this: they wait in the close work.)
    *m_alive = false;
    QObject::disconnect(m_lifecycle);
    releaseCloseWork();
}

// One registration covers all open batches. It is made with the first and given back when the last
// one leaves.
void PendingNovelRemovals::joinCloseWork()
{
    if (m_closeWork >= 0)
        return;
    // Closing the window inside the undo window carries the removal out; the process would end before the
    // window's own end.
    m_closeWork = CloseWork::instance().addWaiting(QStringLiteral("novel removals"), [this] {
        // Forgotten before flushing, so that releaseCloseWork(), reached through commit(), does
        // not try to remove an entry that is already being run.
        m_closeWork = -1;
        return flush();
    });
}

void PendingNovelRemovals::releaseCloseWork()
{
    if (m_closeWork < 0)
        return;
    // find() can give nothing when the scope holds no close work; then only the number is reset.
    if (CloseWork *work = AppScope::instance().find<CloseWork>())
        work->removeWaiting(m_closeWork);
    m_closeWork = -1;
}

void PendingNovelRemovals::startTracked(QCoro::Task<> work)
{
    CloseWork::hold(QStringLiteral("novel removals"), std::move(work));
}

QStringList PendingNovelRemovals::keyList() const
{
    QStringList keys(m_state.begin(), m_state.end());
    // A set has no fixed order, so sorting gives the same list for the same keys.
    keys.sort();
    return keys;
}

int PendingNovelRemovals::schedule(const QStringList &keys)
{
    // A key given twice would otherwise be passed twice to the service and logged twice: [a, b, a]
    // becomes [a, b].
    QStringList unique = keys;
    unique.removeDuplicates();
    const int batch = m_nextBatch++;
    // Connected once, at the first batch. The type is checked because qGuiApp is an unchecked cast
    // that would be wrong under a plain core application.
    if (!m_lifecycle && qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_lifecycle = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            if (s == Qt::ApplicationSuspended || s == Qt::ApplicationHidden)
                onPaused();
        });
    }
    // The batch is stored before the signal and before the window starts, so a listener that calls
    // undo() right away finds it.
    m_batches.insert(batch, unique);
    joinCloseWork();
    for (const QString &key : unique)
        m_state.insert(key);
    emit stateChanged();
    logLine(kRemovalsTag, QStringLiteral("scheduled #%1 %2 novel(s)").arg(batch).arg(unique.size()));
    QCoro::Task<> window = runWindow(batch);
    Q_UNUSED(window);
    return batch;
}

// The wait is not cancelled by undo() or an early commit(). It runs to its end, and commit() then
// finds no batch under that number and returns.
QCoro::Task<> PendingNovelRemovals::runWindow(int batch)
{
    std::shared_ptr<bool> alive = m_alive;
    auto wait = AppScope::instance().clock().delay(kWindow, this);
    co_await wait;
    if (!*alive)
        co_return;
    startTracked(commit(batch));
}

// Returns false when the batch has already been undone or its removal has begun, so a late undo
// changes nothing.
bool PendingNovelRemovals::undo(int batch)
{
    const auto it = m_batches.find(batch);
    if (it == m_batches.end())
        return false;
    const QStringList keys = *it;
    // Must come before dropKeys(), which would otherwise count this batch's own keys as still
    // pending and leave them hidden.
    m_batches.erase(it);
    if (m_batches.isEmpty())
        releaseCloseWork();
    dropKeys(keys);
    logLine(kRemovalsTag, QStringLiteral("undone #%1").arg(batch));
    return true;
}

void PendingNovelRemovals::dropKeys(const QStringList &keys)
{
    // A key another open batch still holds stays hidden.
    QSet<QString> stillPending;
    for (const QStringList &open : std::as_const(m_batches)) {
        for (const QString &key : open)
            stillPending.insert(key);
    }
    // With batch 1 holding a and b, and batch 2 holding b, undoing batch 1 shows a again while b
    // waits for batch 2.
    for (const QString &key : keys) {
        if (!stillPending.contains(key))
            m_state.remove(key);
    }
    emit stateChanged();
}

QCoro::Task<> PendingNovelRemovals::commit(int batch)
{
    // Taken out before the first wait: a batch is carried out at most once.
    const auto it = m_batches.find(batch);
    if (it == m_batches.end())
        co_return;
    const QStringList keys = *it;
    m_batches.erase(it);
    if (m_batches.isEmpty())
        releaseCloseWork();
    // Copied before the wait. The removal and its logging need only locals once it has resumed, so
    // the hidden set is the one thing that needs the object alive.
    std::shared_ptr<bool> alive = m_alive;
    const std::optional<bool> guest = m_accountIsGuest ? m_accountIsGuest() : std::nullopt;
    // Only a known account that is not a guest counts as signed in; an unknown one gives false.
    const bool isAuthed = guest.has_value() && !*guest;
    try {
        auto removal = m_service.removeNovels(keys, isAuthed);
        co_await removal;
        for (const QString &key : keys)
            AnalyticsService::instance().logEvent(QStringLiteral("remove_from_library"), {{QStringLiteral("novel_key"), key}});
    } catch (...) {
        logLine(kRemovalsTag, QStringLiteral("commit #%1 failed: %2").arg(batch).arg(describeException(std::current_exception())));
    }
    // The keys stay hidden until the service is done, so the novels do not flash back meanwhile.
    // After a failure they are released too, and novels that were not removed show again.
    if (*alive)
        dropKeys(keys);
}

QCoro::Task<> PendingNovelRemovals::flush()
{
    // A copy of the numbers, because commit() erases from m_batches during the loop. Batches are
    // carried out one after another; one undone in between is skipped by commit().
    const QList<int> open = m_batches.keys();
    std::shared_ptr<bool> alive = m_alive;
    for (int batch : open) {
        if (!*alive)
            co_return;
        auto work = commit(batch);
        co_await work;
    }
}

void PendingNovelRemovals::onPaused()
{
    if (!m_batches.isEmpty())
        startTracked(flush());
}

void removeNovelsWithUndo(PendingNovelRemovals &removals, SnackBarHost *host, const QStringList &keys,
                          const std::optional<QString> &title)
{
    if (keys.isEmpty())
        return;
    const int batch = removals.schedule(keys);
    if (!host)
        return;
    // The title is used only for a single novel; several novels, or one without a title, get the
    // message with the count.
    const QString message = keys.size() == 1 && title ? L10n::libraryNovelRemoved(QVariant(*title))
                                                       : L10n::libraryNovelsRemoved(qint64(keys.size()));
    // The snack bar may outlast the removals object; the guarded pointer turns null then and the
    // undo button does nothing.
    QPointer<PendingNovelRemovals> target(&removals);
    host->hideCurrent();
    host->show(message, L10n::libraryRemoveUndo(), std::chrono::milliseconds(6000), [target, batch] {
        if (target)
            target->undo(batch);
    });
}
