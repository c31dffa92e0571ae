#pragma once

#include "features/cultivation/data/cultivation_store.h"
#include "features/cultivation/domain/progress_view.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;

// The user's own progress for every progress display: the progress view, reloaded after each change of the
// cultivation tables and of the remote configuration, and the writer of the user's progression settings.
class ProgressSource : public QObject
{
    Q_OBJECT
public:
    static ProgressSource &instance();
    static std::unique_ptr<ProgressSource> create(AppScope &);
    explicit ProgressSource(std::function<AppDatabase &()> db);

    // None while the rows load (and after a failed first load).
    const std::optional<ProgressView> &view() const { return m_view; }
    // A guest, or the account state not known yet.
    static bool isGuest();

    QCoro::Task<> reload();

    // Each writes its column of the state row, then the view follows.
    QCoro::Task<> setStyle(ProgressStyle style);
    QCoro::Task<> setEnabled(bool enabled);
    QCoro::Task<> markRevealed(int ordinal);
    QCoro::Task<> markCelebrated(int ordinal);
    QCoro::Task<> setTitle(std::optional<int> rank);
    QCoro::Task<> setFrame(std::optional<int> rank);
    QCoro::Task<> setHideInCommunity(bool hide);
    QCoro::Task<> setShowGainInReader(bool show);

signals:
    void viewChanged();

private:
    QCoro::Task<> write(std::function<QCoro::Task<>(CultivationStore &)> change);

    std::function<AppDatabase &()> m_db;
    std::optional<ProgressView> m_view;
    int m_loadSerial = 0;
};
