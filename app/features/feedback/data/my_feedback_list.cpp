/*
 * Loads the user's threads page by page and keeps the shown rows in m_state, which is empty until
 * a load has succeeded. refresh() starts over and falls back to localRows() when nobody is signed
 * in; loadMore() goes on from the cursor the last page left. hide(), unhide() and upsert() edit
 * the loaded rows without asking the service. Incoming rows are checked against m_hidden, so
 * hide() and unhide() change it before they touch the list.
 */
#include "features/feedback/data/my_feedback_list.h"

#include "core/logging/log.h"

#include <QPointer>
#include <algorithm>

namespace {
void sortByActivity(QList<FeedbackRecord> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const FeedbackRecord &a, const FeedbackRecord &b) {
        return FeedbackRecords::activityTime(a) > FeedbackRecords::activityTime(b);
    });
}
} // namespace

MyFeedbackList::MyFeedbackList(FeedbackRepository &repository, PreferenceStore &prefs, QObject *parent)
    : QObject(parent), m_repository(repository), m_prefs(prefs)
{
}

// With 20 records and a cursor the answer is yes, even if 3 of them are hidden and only 17 are
// shown. With 12 records and a cursor it is no.
bool MyFeedbackList::hasMoreAfter(const FeedbackPage &page) const
{
    // Counted before hidden threads are left out: a full page means there may be more.
    return page.nextBefore.has_value() && page.items.size() >= kPageSize;
}

QCoro::Task<QList<FeedbackRecord>> MyFeedbackList::localRows()
{
    FeedbackIdsStore local = FeedbackIdsStore::localIds(m_prefs);
    const QStringList ids = local.load();
    QList<FeedbackRecord> rows;
    if (ids.isEmpty())
        co_return rows;
    const QString device = feedbackDeviceId(m_prefs);
    // The ids are a copy, so removing one from the store does not disturb the loop. The requests
    // run one after another, and a failing one costs only its own row.
    for (const QString &id : ids) {
        try {
            auto pending = m_repository.getOne(id, device);
            rows.append(co_await pending);
        } catch (const FeedbackNotFoundException &) {
            // The service does not know this thread, so its id is forgotten. After other failures
            // the id stays stored and is tried again next time.
            local.remove(id);
        } catch (const std::exception &e) {
            logLine(QStringLiteral("MyFeedback"), QStringLiteral("local row %1 failed: %2").arg(id, QString::fromUtf8(e.what())));
        }
    }
    sortByActivity(rows);
    co_return rows;
}

QCoro::Task<void> MyFeedbackList::refresh()
{
    QPointer<MyFeedbackList> self(this);
    m_state.reset();
    m_error = nullptr;
    m_loading = true;
    emit changed();
    for (const QString &id : FeedbackIdsStore::hiddenIds(m_prefs).load())
        m_hidden.insert(id);
    std::optional<MyFeedbackState> next;
    std::exception_ptr failure;
    bool signedOut = false;
    try {
        auto pending = m_repository.listMine(kPageSize);
        const FeedbackPage page = co_await pending;
        MyFeedbackState s;
        for (const FeedbackRecord &r : page.items) {
            if (!m_hidden.contains(r.id))
                s.items.append(r);
        }
        s.nextBefore = page.nextBefore;
        s.hasMore = hasMoreAfter(page);
        next = s;
    } catch (const FeedbackUnauthorizedError &) {
        signedOut = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (signedOut) {
        auto pending = localRows();
        const QList<FeedbackRecord> rows = co_await pending;
        if (!self)
            co_return;
        // Rows found replace the sign-in error even when all of them are hidden, which gives an
        // empty list. With no rows the FeedbackUnauthorizedError stays.
        if (!rows.isEmpty()) {
            MyFeedbackState s;
            for (const FeedbackRecord &r : rows) {
                if (!m_hidden.contains(r.id))
                    s.items.append(r);
            }
            next = s;
            failure = nullptr;
        }
    }
    if (!self)
        co_return;
    m_loading = false;
    // State and error are both set before changed(), so a listener sees them agree. The throw
    // comes last, for the awaiting caller.
    m_state = next;
    m_error = failure;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MyFeedbackList::loadMore()
{
    if (!m_state || !m_state->hasMore || m_state->loadingMore || !m_state->nextBefore)
        co_return;
    QPointer<MyFeedbackList> self(this);
    m_state->loadingMore = true;
    emit changed();
    std::exception_ptr failure;
    FeedbackPage page;
    try {
        auto pending = m_repository.listMine(kPageSize, m_state->nextBefore);
        page = co_await pending;
    } catch (...) {
        failure = std::current_exception();
    }
    // refresh() clears m_state while it runs, so a page arriving then has no list to join and is
    // dropped.
    if (!self || !m_state)
        co_return;
    m_state->loadingMore = false;
    if (!failure) {
        // unhide() may have put a thread into the list ahead of its page, so ids already shown are
        // skipped.
        QSet<QString> shown;
        for (const FeedbackRecord &r : m_state->items)
            shown.insert(r.id);
        for (const FeedbackRecord &r : page.items) {
            if (!m_hidden.contains(r.id) && !shown.contains(r.id)) {
                m_state->items.append(r);
                shown.insert(r.id);
            }
        }
        m_state->nextBefore = page.nextBefore;
        m_state->hasMore = hasMoreAfter(page);
    }
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> MyFeedbackList::hide(QString id)
{
    m_hidden.insert(id);
    FeedbackIdsStore::hiddenIds(m_prefs).add(id);
    if (m_state) {
        m_state->items.removeIf([&](const FeedbackRecord &r) { return r.id == id; });
        emit changed();
    }
    co_return;
}

QCoro::Task<void> MyFeedbackList::unhide(FeedbackRecord record)
{
    m_hidden.remove(record.id);
    FeedbackIdsStore::hiddenIds(m_prefs).remove(record.id);
    if (m_state && std::none_of(m_state->items.cbegin(), m_state->items.cend(), [&](const FeedbackRecord &r) { return r.id == record.id; })) {
        m_state->items.append(record);
        sortByActivity(m_state->items);
        emit changed();
    }
    co_return;
}

void MyFeedbackList::upsert(const FeedbackRecord &record)
{
    if (!m_state || m_hidden.contains(record.id))
        return;
    bool replaced = false;
    for (FeedbackRecord &r : m_state->items) {
        if (r.id == record.id) {
            r = record;
            replaced = true;
        }
    }
    if (replaced)
        emit changed();
}
