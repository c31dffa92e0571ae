#pragma once

#include "features/novel/chapters/data/novel_update_checker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class AppScope;

enum class BulkCheckStatus { updated, noChange, needsAttention, failed };

struct BulkCheckResult {
    QString novelKey;
    BulkCheckStatus status = BulkCheckStatus::noChange;
    bool operator==(const BulkCheckResult &) const = default;
};

// A run's progress, as the update status screen shows it.
struct BulkCheckState {
    bool running = false;
    int total = 0;
    std::optional<QString> currentTitle;
    std::optional<QString> currentKey;
    std::optional<CheckUpdatePhase> currentPhase;
    QList<BulkCheckResult> results;

    int done() const { return int(results.size()); }
    int currentPosition() const { return running ? std::clamp(done() + 1, 1, std::max(total, 1)) : done(); }
    QList<BulkCheckResult> byStatus(BulkCheckStatus status) const;
};

// The manual check over many novels, one after another: hidden fetches first, and a novel that needs a person
// retried once at once with the visible browser. One run at a time; a cancel stops it before the next novel.
// The last run's results stay until the next run starts.
class BulkUpdateChecker : public QObject
{
    Q_OBJECT
public:
    static BulkUpdateChecker &instance();
    static std::unique_ptr<BulkUpdateChecker> create(AppScope &);
    using QObject::QObject;

    const BulkCheckState &state() const { return m_state; }
    // Never throws. `context` is the screen: the run stops before its next novel once it goes.
    QCoro::Task<> run(QStringList novelKeys, QPointer<QObject> context, bool allowVisibleWebView = false);
    void cancel();

    static BulkCheckStatus statusOf(const CheckUpdateOutcome &outcome);

signals:
    void changed();

private:
    void publish(BulkCheckState state);

    BulkCheckState m_state;
    bool m_cancelRequested = false;
};
