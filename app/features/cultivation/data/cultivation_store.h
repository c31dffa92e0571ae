#pragma once

#include "features/cultivation/domain/cultivation_config.h"
#include "features/cultivation/domain/progress_combining.h"
#include "features/cultivation/domain/progress_view.h"

#include "core/database/tables/sql_value.h"

#include <QCoro/QCoroTask>
#include <optional>

class AppDatabase;
class SqlConnection;

// The result of crediting a chapter: how much the combined total grew and where it stood before and after.
struct CreditOutcome {
    qint64 gained = 0;
    Standing before;
    Standing after;
    bool leveledUp() const { return after.ordinal() > before.ordinal(); }
};

// Which other devices' days are added up, from the state row.
struct CombineContext {
    QSet<QString> excluded;
    std::optional<qint64> through;
};

// The experience tables: this device's and the synced devices' days, the chapters' credits and the state row.
class CultivationStore
{
public:
    explicit CultivationStore(AppDatabase &db) : m_db(db) {}

    // One finished chapter: its new words (capped by the reading speed) added to today, today's experience
    // recomputed from the day's words (never falling), all in one transaction; none when nothing was credited.
    QCoro::Task<std::optional<CreditOutcome>> creditChapter(qint64 seconds, qint64 words, CultivationConfig config, int idx,
                                                            QString novelKey, qint64 today);
    QCoro::Task<qint64> totalXp(CultivationConfig config);
    // The state row (none before the first write) and the progress view over all days.
    QCoro::Task<std::optional<CultivationStateRow>> state();
    QCoro::Task<ProgressView> progressView(CultivationConfig config, qint64 today);

    // The user's own progression settings, each one column of the state row (made first when missing).
    QCoro::Task<> setStyle(ProgressStyle style);
    QCoro::Task<> setEnabled(bool enabled);
    QCoro::Task<> markRevealed(int ordinal);
    QCoro::Task<> markCelebrated(int ordinal);
    QCoro::Task<> setTitle(std::optional<int> rank);
    QCoro::Task<> setFrame(std::optional<int> rank);
    QCoro::Task<> setHideInCommunity(bool hide);
    QCoro::Task<> setShowGainInReader(bool show);

    // The same on a connection already in a transaction (the job above runs this).
    static std::optional<CreditOutcome> creditOn(SqlConnection &conn, qint64 seconds, qint64 words, const CultivationConfig &config,
                                                 int idx, const QString &novelKey, qint64 today);
    static QList<DeviceDay> daysOn(SqlConnection &conn);
    static CombineContext combineContextOn(SqlConnection &conn);
    static std::optional<CultivationStateRow> stateOn(SqlConnection &conn);
    // Where the combined total stands on the ladder, 1..81.
    static qint64 totalXpOn(SqlConnection &conn, const CultivationConfig &config);
    static int ordinalOn(SqlConnection &conn, const CultivationConfig &config);
    // After rows pulled from other devices were merged (the ladder stood at `ordinalBefore` when the exchange
    // began): where the ladder stands now counts as celebrated on a restore, or when it rose and the level held
    // before had been celebrated, so progress made elsewhere shows no rank-up page here; a rank-up still waiting
    // from before stays waiting. True when it wrote.
    static bool celebratePulledLevelsOn(SqlConnection &conn, const CultivationConfig &config, int ordinalBefore, bool restore);

private:
    // Writes the given columns of row 1 in one transaction, inserting the row first when there is none.
    QCoro::Task<> updateState(QList<std::pair<QString, SqlValue>> columns);

    AppDatabase &m_db;
};
