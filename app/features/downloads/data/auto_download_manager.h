#pragma once

#include "core/database/tables/sql_value.h"
#include "features/downloads/data/chapter_listing_service.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

class AppDatabase;
class ClientBatchOrchestrator;

// A novel's effective automatic-download settings: its own overrides, else the global reading settings.
struct NovelDownloadSettings {
    static constexpr int kMaxAhead = 30;
    static constexpr int kMinKeptBehind = 5;

    int ahead = 0;
    int keepBehind = 0;
    bool autoNew = false;
    bool operator==(const NovelDownloadSettings &) const = default;

    // The global values behind the overrides.
    struct Globals {
        int ahead = 0;
        int keepBehind = 0;
        bool autoNew = false;
        bool wifiOnly = true;
    };
    // The rule: each null override takes the global value; ahead is then held to 0..30.
    static NovelDownloadSettings resolve(std::optional<int> ahead, std::optional<int> keepBehind,
                                         std::optional<bool> autoNew, const Globals &globals);
    // The novel's row and the reading settings as stored.
    static QCoro::Task<NovelDownloadSettings> resolve(AppDatabase &db, QString novelKey);
    static QCoro::Task<Globals> globals(AppDatabase &db);
};

// One override of a novel's download settings.
enum class NovelDownloadField { ahead, keepBehind, autoNew };
// Sets or clears (none) one override; a row left with no override at all is deleted.
// Clears a chapter's stored body (row, then file) only while its row still holds the body read before: the same
// `path` and `cachedAt`. The error text of a file that could not be deleted ("" for none), or nothing when the
// row had changed and was left alone.
QCoro::Task<std::optional<QString>> clearStoredBody(AppDatabase &db, qint64 id, QString path, SqlValue cachedAt);

QCoro::Task<> setNovelDownloadOverride(AppDatabase &db, QString novelKey, NovelDownloadField field,
                                       std::optional<int> value);

// The working automatic downloads: chapters ahead of the reader through the download engine, deletion of
// downloaded chapters behind it, and new chapters an update check found.
class LiveAutoDownloadManager : public QObject, public AutoDownloadManager
{
    Q_OBJECT
public:
    // Open when downloading is allowed now: a network, and Wi-Fi (or wired) unless mobile data is allowed.
    using Gate = std::function<QCoro::Task<bool>()>;
    static constexpr int kNewChapterCap = 20;

    LiveAutoDownloadManager(ClientBatchOrchestrator &engine, AppDatabase *db = nullptr);
    static void install();

    QCoro::Task<bool> onReaderChapter(QString novelKey, int idx) override;
    QCoro::Task<> onNewChapters(QList<AutoDownloadGrowth> growths) override;
    QCoro::Task<> onAppResume() override;

    // Chapters of the novel with a highlight, bookmark or audio bookmark (deleted ones too).
    QCoro::Task<QSet<int>> _protectedSet(QString novelKey);
    // Deletes downloaded chapters more than `keepBehind` (at least 5) before `idx`, sparing protected ones.
    // The number deleted.
    QCoro::Task<int> deleteBehind(QString novelKey, int idx, int keepBehind);

    void setGate(Gate gate) { m_gate = std::move(gate); }
    QCoro::Task<bool> gateOpen();
    // Novels whose new chapters are being downloaded now.
    QSet<QString> downloading() const { return m_downloading; }

signals:
    void downloadingChanged();

private:
    static bool isEligible(const QString &novelKey);
    AppDatabase &db();

    ClientBatchOrchestrator &m_engine;
    AppDatabase *m_db = nullptr;
    Gate m_gate;
    QSet<QString> m_downloading;
};
