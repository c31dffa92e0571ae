/*
 * Collects requests for chapter word counts and answers them in batches from a background worker.
 * A key moves from m_pending to m_inFlight when flush starts a batch, and into m_counts when that
 * batch succeeds; request ignores a key found in any of the three. Only the counting runs in the
 * worker: the containers change in request, flush and the finished handler, so they need no lock.
 */
#include "features/novel/chapters/data/chapter_word_counts.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/novel/chapters/domain/chapter_list_rules.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct BatchResult {
    QHash<QString, int> counts;
    QString error; // non-empty when the whole batch failed
};

} // namespace

ChapterWordCounts &ChapterWordCounts::instance()
{
    return AppScope::instance().get<ChapterWordCounts>();
}

std::unique_ptr<ChapterWordCounts> ChapterWordCounts::create(AppScope &)
{
    return std::make_unique<ChapterWordCounts>();
}

ChapterWordCounts::ChapterWordCounts(Counter counter, QObject *parent)
    : QObject(parent), m_counter(counter ? std::move(counter) : Counter(&countWordsInFiles))
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kFlushMs);
    connect(&m_timer, &QTimer::timeout, this, &ChapterWordCounts::flush);
}

// A batch still counting in its worker ends with its watcher, which is a child of this object.
ChapterWordCounts::~ChapterWordCounts() = default;

void ChapterWordCounts::request(const QString &path, const QDateTime &cachedAt)
{
    const QString key = chapterWordCountKey(path, cachedAt);
    if (m_counts.contains(key) || m_inFlight.contains(key) || m_pending.contains(key))
        return;
    m_pending.insert(key, path);
    // A running timer is not restarted, so a steady stream of requests cannot keep postponing the
    // flush.
    if (!m_timer.isActive())
        m_timer.start();
}

std::optional<int> ChapterWordCounts::count(const QString &key) const
{
    const auto it = m_counts.constFind(key);
    if (it == m_counts.constEnd())
        return std::nullopt;
    return *it;
}

void ChapterWordCounts::flush()
{
    m_timer.stop();
    // Emptying m_pending here lets requests made during the count form the next batch.
    const QHash<QString, QString> batch = std::exchange(m_pending, {});
    if (batch.isEmpty())
        return;
    for (auto it = batch.constBegin(); it != batch.constEnd(); ++it)
        m_inFlight.insert(it.key());
    ++m_batches;
    // The worker gets its own copies of the counter and the batch and never touches this object.
    const Counter counter = m_counter;
    auto *watcher = new QFutureWatcher<BatchResult>(this);
    // Connected before setFuture, so that even a count that ends at once is noticed.
    connect(watcher, &QFutureWatcher<BatchResult>::finished, this, [this, watcher, batch] {
        const BatchResult result = watcher->result();
        watcher->deleteLater();
        // Every key is released, also after a failure or when its file gave no count, so it can be
        // requested again.
        for (auto it = batch.constBegin(); it != batch.constEnd(); ++it)
            m_inFlight.remove(it.key());
        if (!result.error.isEmpty()) {
            logLine(QStringLiteral("ChapterWordCounts"), QStringLiteral("count failed: ") + result.error);
            return;
        }
        QStringList added;
        for (auto it = result.counts.constBegin(); it != result.counts.constEnd(); ++it) {
            m_counts.insert(it.key(), it.value());
            added << it.key();
        }
        if (!added.isEmpty())
            emit countsAdded(added);
    });
    watcher->setFuture(QtConcurrent::run([counter, batch]() -> BatchResult {
        try {
            return BatchResult{counter(batch), {}};
        } catch (const std::exception &e) {
            return BatchResult{{}, QString::fromUtf8(e.what())};
        } catch (...) {
            return BatchResult{{}, QStringLiteral("unknown error")};
        }
    }));
}
