#pragma once

#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

class AppDatabase;
class Clock;
class InstalledModelRegistry;
struct InstalledModel;

// What one start-up check did.
struct TtsReconcileReport {
    QStringList corrupt;
    QStringList migrated;
    QStringList sweptOrphans;
    std::optional<QString> clearedActive;
    int errors = 0;
    QString toString() const;
};

// Once per start, after the first frame: installed voices whose files are missing or incomplete are removed
// (voices in the earlier one-directory-per-id layout are moved first), an active voice that is no longer
// installed is cleared, and downloads interrupted more than a week ago are deleted. Never fails.
class TtsStartupReconciler
{
public:
    TtsStartupReconciler(AppDatabase &db, InstalledModelRegistry &registry, Clock &clock)
        : m_db(db), m_registry(registry), m_clock(clock)
    {
    }
    QCoro::Task<TtsReconcileReport> run();

    // The files an engine needs at the top of the voice's directory (names compared in lower case).
    static bool verifyFiles(const InstalledModel &model);
    static QString downloadsDirPath();

private:
    QCoro::Task<> verifyInstalledModels(TtsReconcileReport &report);
    QCoro::Task<> clearDanglingActivePointer(TtsReconcileReport &report);
    void sweepOrphanDownloads(TtsReconcileReport &report);

    AppDatabase &m_db;
    InstalledModelRegistry &m_registry;
    Clock &m_clock;
};
