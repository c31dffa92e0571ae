#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// Word counts of stored chapter bodies, for the reading time of the chapter list. Counting reads whole files,
// so it runs in a background worker; requests that arrive within 16 ms (one screen of rows being built) share
// one worker. Counts stay for the whole run, keyed by chapterWordCountKey, so scrolling back counts nothing
// again and a body stored again (new cached_at) is counted afresh.
class ChapterWordCounts : public QObject
{
    Q_OBJECT
public:
    // Runs in the worker: count key -> path in, count key -> words out.
    using Counter = std::function<QHash<QString, int>(const QHash<QString, QString> &)>;
    static constexpr int kFlushMs = 16;

    static ChapterWordCounts &instance();
    static std::unique_ptr<ChapterWordCounts> create(AppScope &);
    // Empty counter: countWordsInFiles.
    explicit ChapterWordCounts(Counter counter = {}, QObject *parent = nullptr);
    ~ChapterWordCounts() override;

    // Asks for the count of one body; returns at once. Nothing when the key is counted, pending or in flight.
    void request(const QString &path, const QDateTime &cachedAt);
    std::optional<int> count(const QString &key) const;
    const QHash<QString, int> &counts() const { return m_counts; }
    // Batches handed to a worker so far.
    int batches() const { return m_batches; }

signals:
    // The keys a finished batch added.
    void countsAdded(const QStringList &keys);

private:
    void flush();

    Counter m_counter;
    QHash<QString, int> m_counts;
    QHash<QString, QString> m_pending;
    QSet<QString> m_inFlight;
    QTimer m_timer;
    int m_batches = 0;
};
