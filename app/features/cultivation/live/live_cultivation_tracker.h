#pragma once

#include "features/cultivation/data/cultivation_store.h"
#include "features/cultivation/seams/cultivation_tracker.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <functional>

class AppDatabase;

// The process's credit of finished chapters: a stopwatch on the monotonic clock that runs while the reader is in
// front or speech plays, the chapters committed by reading and by listening (one never counts for the other),
// and the outcome of each credit for the gain toast, the rank-up flow and the achievements.
class LiveCultivationTracker : public QObject, public CultivationTracker
{
    Q_OBJECT
public:
    explicit LiveCultivationTracker(std::function<AppDatabase &()> db, std::function<CultivationConfig()> config = loadCultivationConfig);

    void commitChapter(int idx, const QString &familyKey, int wordCount, bool listened = false) override;
    qint64 take() override { return takeSeconds(); }
    void setReaderActive(bool active) override;
    void setListening(bool listening) override;

    // The credit itself: none when nothing was credited, skipped or failed.
    QCoro::Task<std::optional<CreditOutcome>> commit(int idx, QString familyKey, qint64 words, bool listened);
    // The whole seconds banked; the stopwatch starts again from 0 (still running when it was).
    qint64 takeSeconds();

signals:
    // A credit that raised the combined total.
    void outcome(const CreditOutcome &outcome);
    // The local time of every stored credit.
    void credited(const QDateTime &at);

private:
    void syncClock();
    qint64 now() const;

    std::function<AppDatabase &()> m_db;
    std::function<CultivationConfig()> m_config;
    bool m_readerActive = false;
    bool m_listening = false;
    qint64 m_bankedMs = 0;
    std::optional<qint64> m_runningSince;
    QSet<QString> m_readCommitted;
    QSet<QString> m_listenCommitted;
};

// Puts the live tracker in place of the inert one; called once at start-up.
void installCultivation();
