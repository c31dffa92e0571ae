/*
 * Holds the editable state behind the page that copies bookmarks and tells its views to reread
 * through one signal, changed(). Setting the target, the sources or the choice leads to
 * loadPlan(), which asks BookmarkTransferService for a plan asynchronously and takes m_rows from
 * it. The edits work on m_rows and m_unticked, while m_plan gives the chapter titles and the
 * highest index a row may move to. copy() then hands the rows still ticked to the service.
 */
#include "features/library_updates/bookmark_transfer_model.h"

#include "core/logging/log.h"
#include "features/auth/domain/account_state.h"
#include "features/auth/domain/library_sync.h"
#include "l10n/gen/keys/common.h"

#include <QPointer>
#include <cmath>

BookmarkTransferModel::BookmarkTransferModel(QObject *parent) : QObject(parent) {}

void BookmarkTransferModel::setTargetKey(const QString &key)
{
    if (key == m_targetKey)
        return;
    m_targetKey = key;
    loadPlan();
}

void BookmarkTransferModel::setSources(const QVariantList &sources)
{
    m_sources = sources;
    // An index into the old list means nothing in the new one, so the choice goes back to the
    // first source.
    m_chosen = 0;
    loadPlan();
}

// Empty when there are no sources or the index is out of range; loadPlan() takes that as nothing
// to plan.
QString BookmarkTransferModel::chosenKey() const
{
    return m_chosen >= 0 && m_chosen < m_sources.size() ? m_sources.at(m_chosen).toMap().value(QStringLiteral("novelKey")).toString()
                                                        : QString();
}

QString BookmarkTransferModel::state() const
{
    if (m_loading && !m_planKnown)
        return QStringLiteral("loading");
    if (!m_error.isEmpty())
        return QStringLiteral("failed");
    // A reload reads as loading although m_plan is still there, so rows() goes on giving the old
    // rows meanwhile.
    if (m_loading)
        return QStringLiteral("loading");
    if (!m_plan)
        return QStringLiteral("noChapters");
    return QStringLiteral("ready");
}

void BookmarkTransferModel::choose(int index)
{
    if (index < 0 || index >= m_sources.size() || index == m_chosen)
        return;
    m_chosen = index;
    loadPlan();
}

void BookmarkTransferModel::loadPlan()
{
    const QString from = chosenKey();
    if (m_targetKey.isEmpty() || from.isEmpty()) {
        emit changed();
        return;
    }
    // Numbers the loads so that a late answer can be told from the current one: if load 4 is still
    // waiting when load 5 starts, answer 4 finds m_generation at 5 and is dropped.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    emit changed();
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would go with the temporary closure at the first suspension.
    [](QPointer<BookmarkTransferModel> self, int generation, QString from, QString to) -> QCoro::Task<> {
        std::optional<TransferPlan> plan;
        QString error;
        try {
            BookmarkTransferService service;
            auto planning = service.plan(from, to);
            plan = co_await planning;
        } catch (...) {
            error = describeException(std::current_exception());
        }
        // The model may have been destroyed during the await, so self is tested before any member
        // is read.
        if (!self || generation != self->m_generation)
            co_return;
        self->m_loading = false;
        self->m_planKnown = true;
        self->m_error = error;
        // After an error this is empty and rows() shows nothing, while m_rows keeps the edits.
        self->m_plan = plan;
        // A newly chosen source's rows replace the edits once its plan is here.
        if (plan && self->m_loadedKey != from) {
            self->m_rows = plan->rows;
            self->m_loadedKey = from;
            self->m_unticked.clear();
        }
        emit self->changed();
    }(QPointer<BookmarkTransferModel>(this), generation, from, m_targetKey);
}

QVariantList BookmarkTransferModel::rows() const
{
    QVariantList out;
    if (!m_plan)
        return out;
    for (const TransferRow &row : m_rows) {
        const QString source = row.bookmark.chapterTitle.isEmpty() ? row.bookmark.label : row.bookmark.chapterTitle;
        // Rounded to whole percents: 0.426 becomes 43%.
        const QString percent = QString::number(int(std::round(row.bookmark.scrollPercent * 100))) + u'%';
        out.append(QVariantMap{
            {QStringLiteral("sourceText"), source.isEmpty() ? percent : source + QStringLiteral(" · ") + percent},
            {QStringLiteral("targetTitle"), m_plan->targetTitles.value(row.target)},
            {QStringLiteral("ticked"), !m_unticked.contains(row.bookmark.id)},
            {QStringLiteral("guessed"), row.match != TransferMatch::number},
        });
    }
    return out;
}

// Gives 0 without a plan, which also keeps copy() from starting.
int BookmarkTransferModel::tickedCount() const
{
    int n = 0;
    for (const TransferRow &row : m_rows)
        n += m_unticked.contains(row.bookmark.id) ? 0 : 1;
    return m_plan ? n : 0;
}

void BookmarkTransferModel::toggle(int row, bool ticked)
{
    if (row < 0 || row >= m_rows.size())
        return;
    if (ticked)
        m_unticked.remove(m_rows.at(row).bookmark.id);
    else
        m_unticked.insert(m_rows.at(row).bookmark.id);
    emit changed();
}

// Clamps the new target: with maxIdx 9, target 8 and step 3 end at 9, not 11. A row out of range
// leaves the list unchanged. maxIdx must not be negative, as std::clamp needs ordered bounds.
QList<TransferRow> BookmarkTransferModel::moved(QList<TransferRow> rows, int row, int step, int maxIdx)
{
    if (row >= 0 && row < rows.size())
        rows[row] = rows.at(row).withTarget(std::clamp(rows.at(row).target + step, 0, maxIdx));
    return rows;
}

// Clamps each ticked row by itself, so distances can shrink at the ends: targets 1 and 3 shifted
// by -2 become 0 and 1, and shifting back by 2 gives 2 and 3.
QList<TransferRow> BookmarkTransferModel::shifted(QList<TransferRow> rows, const QSet<qint64> &unticked, int step, int maxIdx)
{
    for (TransferRow &row : rows)
        if (!unticked.contains(row.bookmark.id))
            row = row.withTarget(std::clamp(row.target + step, 0, maxIdx));
    return rows;
}

void BookmarkTransferModel::move(int row, int step)
{
    if (!m_plan || row < 0 || row >= m_rows.size() || m_unticked.contains(m_rows.at(row).bookmark.id))
        return;
    m_rows = moved(m_rows, row, step, m_plan->maxIdx());
    emit changed();
}

void BookmarkTransferModel::shiftAll(int step)
{
    if (!m_plan)
        return;
    m_rows = shifted(m_rows, m_unticked, step, m_plan->maxIdx());
    emit changed();
}

void BookmarkTransferModel::copy()
{
    if (!m_plan || m_copying || tickedCount() == 0)
        return;
    // Read before the coroutine starts, so the push below goes by the account state at the moment
    // of the request.
    const bool signedIn = AccountStateSource::instance().current().signedIn();
    m_copying = true;
    emit changed();
    QList<TransferRow> ticked;
    for (const TransferRow &row : m_rows)
        if (!m_unticked.contains(row.bookmark.id))
            ticked.append(row);
    [](QPointer<BookmarkTransferModel> self, QList<TransferRow> rows, QMap<int, QString> titles, QString key,
       bool signedIn) -> QCoro::Task<> {
        try {
            BookmarkTransferService service;
            auto copying = service.copy(rows, titles, key);
            const int written = co_await copying;
            // Comes before the test of self, so the push happens even when the page was closed
            // during the copy.
            if (signedIn && written > 0)
                LibrarySyncService::instance().pushAnnotations();
            if (self)
                emit self->copied(written);
        } catch (...) {
            // Nothing was written (one transaction): say so and let the reader try again.
            logLine(QStringLiteral("BookmarkTransfer"), QStringLiteral("copy failed — ") + describeException(std::current_exception()));
            if (!self)
                co_return;
            self->m_copying = false;
            emit self->changed();
            emit self->copyFailed(L10n::commonErrorWithDetail(describeException(std::current_exception())));
        }
    }(QPointer<BookmarkTransferModel>(this), ticked, m_plan->targetTitles, m_targetKey, signedIn);
}
