#pragma once

#include <QHash>
#include <QPointer>

#include "features/ai/domain/ai_config.h"
#include "features/ai/domain/ai_error.h"
#include "features/ai/domain/novel_ai_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class AiService;
class ChunkGlossary;
struct ChapterDigest;

enum class BulkTranslateStatus { queued, running, done, failed, cancelled };
QString bulkTranslateStatusName(BulkTranslateStatus status);

// One novel's bulk run: the range asked for (both ends included), the language key its translations are cached
// under, the chapters pending when it began and how many were translated (or found translated) and given up.
struct BulkTranslateProgress {
    QString novelKey;
    int fromIdx = 0;
    int toIdx = 0;
    QString lang;
    int total = 0;
    int done = 0;
    int failed = 0;
    std::optional<int> currentChapter;
    BulkTranslateStatus status = BulkTranslateStatus::queued;
    std::optional<AiException> error;
    // (done + failed) / total clamped to 0..1; none while total is 0.
    std::optional<double> fraction() const;
};

// The novel's downloaded chapters without a cached translation in the language, ascending, within the bounds
// given (both included).
QCoro::Task<QList<int>> pendingTranslationIndexes(QString novelKey, QString lang, std::optional<int> fromIdx = {},
                                                  std::optional<int> toIdx = {});

// Translates (or polishes) the downloaded chapters of a range in the background, one novel after another; the
// chapters of one novel by 1 to 6 workers, two at first, one more after every fourth success, half as many on
// every push-back of the provider. Progress per novel in one map the views watch. A scope service.
class BulkTranslate : public QObject
{
    Q_OBJECT
public:
    // What a run reads of the rest of the application.
    struct Deps {
        std::function<QString()> targetLang;
        std::function<QCoro::Task<AiTextMode>(QString novelKey)> textMode;
        std::function<QCoro::Task<AiConfig>()> config; // throws AiException when no provider can run
        std::function<AiService &()> service;
        QList<std::chrono::milliseconds> backoff;
        std::function<QCoro::Task<bool>(QString novelKey)> glossaryEnabled;
    };
    static constexpr int kStartWorkers = 2;
    static constexpr int kMaxWorkers = 6;
    static constexpr int kWinsToGrow = 4;
    static constexpr int kFailStreakLimit = 5;

    explicit BulkTranslate(Deps deps);
    ~BulkTranslate() override;
    static BulkTranslate &instance();
    static std::unique_ptr<BulkTranslate> create(AppScope &);
    static Deps scopeDeps();

    // The runs by novel, in the order they were started.
    const QList<BulkTranslateProgress> &progress() const { return m_progress; }
    std::optional<BulkTranslateProgress> progressOf(const QString &novelKey) const;
    // "polish" for a polishing novel, else the target language.
    QCoro::Task<QString> bulkBodyLang(QString novelKey);
    // The chapters queued (an entry already queued or running answers its total; nothing pending removes a
    // finished entry and answers 0).
    QCoro::Task<int> start(QString novelKey, int fromIdx, int toIdx);
    QCoro::Task<QList<int>> previewPending(QString novelKey, int fromIdx, int toIdx);
    void cancel(const QString &novelKey);

    // New translations or titles of a novel were stored (the novel page and an open reader read them again).
    std::function<void(const QString &novelKey)> onArtifactsChanged;

signals:
    void progressChanged();
    // A worker of the run under way finished a chapter or ended (the run waits on it).
    void workersChanged();

private:
    struct Run;
    enum class Outcome { translated, alreadyDone, skipped, fatal };
    struct ChapterResult {
        Outcome outcome = Outcome::skipped;
        std::optional<AiException> error;
    };
    struct ChunkResult {
        std::optional<QString> text;
        bool fatal = false;
        std::optional<AiException> error;
    };

    void put(BulkTranslateProgress entry);
    void remove(const QString &novelKey);
    QCoro::Task<> pump();
    QCoro::Task<> runNovel(QString novelKey);
    QCoro::Task<> worker(std::shared_ptr<Run> run);
    QCoro::Task<ChapterResult> translateChapter(std::shared_ptr<Run> run, int idx);
    // `onDigest` (when set) hears the chunk's digests once the chunk has been translated.
    // `onDigest` (when set) hears the chunk's digests once the chunk has been translated.
    QCoro::Task<ChunkResult> translateChunk(std::shared_ptr<Run> run, QString chunk, QString instructions,
                                            std::shared_ptr<ChunkGlossary> glossary,
                                            std::function<void(const ChapterDigest &)> onDigest);
    bool stopped(const Run &run) const;
    void startWorker(const std::shared_ptr<Run> &run);
    void artifactsChanged(const QString &novelKey);

    Deps m_deps;
    QList<BulkTranslateProgress> m_progress;
    QStringList m_queue;
    QSet<QString> m_cancelled;
    // The running novel's wake-up: destroyed by `cancel`, which ends every push-back pause of that run at once.
    QHash<QString, QPointer<QObject>> m_stopWakes;
    bool m_pumping = false;
};
