#pragma once

#include "core/state/keyed_registry.h"
#include "features/ai/data/basic_translators.h"
#include "features/ai/domain/chapter_text_artifacts.h"
#include "features/ai/domain/chunk_plan.h"
#include "features/ai/domain/novel_ai_settings.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/translation_motion_mark.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AiService;
class BasicChapterRun;
class NovelAiSettingsNotifier;

// The running or last failed translation job of a novel's controller.
struct AiTranslationJob {
    bool running = false;
    int done = 0;  // finished chunks
    int total = 0; // all chunks
    std::exception_ptr error;
    std::optional<int> chapterIdx;
    bool operator==(const AiTranslationJob &o) const
    {
        return running == o.running && done == o.done && total == o.total && error == o.error
            && chapterIdx == o.chapterIdx;
    }
};

// What the reader shows of a novel's translations: finished ones, the text of a chapter still arriving
// (translated parts and source parts not yet translated), the translated titles, all for one language key.
struct AiTranslationState {
    bool viewTranslated = false;
    QString lang;
    QHash<int, QString> byChapter;
    QHash<int, QString> titleByChapter;
    AiTranslationJob job;
    QHash<int, QString> progressive;

    std::optional<QString> contentFor(int idx) const;
    std::optional<QString> titleFor(int idx) const;
    // A job runs for the chapter and nothing of it can be shown yet.
    bool awaitingText(int idx) const;
    bool isProgressive(int idx) const;
};

// The chapters being translated anywhere in the process (reader jobs, translate-ahead, bulk), by novel,
// chapter and language key, so none is translated twice at once. `changed()` after every claim taken or let go,
// for views whose offers depend on a chapter being free. A scope service.
class TranslationInFlight : public QObject
{
    Q_OBJECT
public:
    static TranslationInFlight &instance();
    static std::unique_ptr<TranslationInFlight> create(AppScope &);
    bool tryClaim(const QString &novelKey, int idx, const QString &lang);
    void release(const QString &novelKey, int idx, const QString &lang);
    bool isClaimed(const QString &novelKey, int idx, const QString &lang) const;

signals:
    void changed();

private:
    QSet<QString> m_claims;
};

// Speech waiting for a paragraph a free engine has not translated yet. Ends once: when the paragraph is
// translated, when the free-engine pass stops, or when its controller goes.
class TranslationParagraphWait : public QObject
{
    Q_OBJECT
public:
    bool done() const { return m_done; }
    void complete();
signals:
    void completed();

private:
    bool m_done = false;
};

// One novel's chapter translation: cached translations shown at once, the chapter on screen translated in
// small first chunks shown paragraph by paragraph as they arrive, the next chapters translated quietly ahead,
// every finished text cached. Jobs never raise to their caller: a failure is the state's job.error. Lives while
// the reader holds it; work still running when it goes ends without publishing and releases its claims.
class AiTranslation : public QObject
{
    Q_OBJECT
public:
    using LoadChapter = std::function<QCoro::Task<std::optional<QString>>(int)>;
    // What the controller reads of the rest of the application.
    struct Deps {
        std::function<ReaderPrefs()> prefs;
        std::function<NovelAiSettings()> settings;
        std::function<QCoro::Task<std::optional<QString>>()> loadKey;
        std::function<AiService &()> service;
        std::function<QList<std::chrono::milliseconds>()> backoff;
        // The free engine's translator (none when the engine is not available here) and the web engine's pause.
        std::function<BasicTranslator *(BasicEngine)> basicTranslator;
        std::function<GoogleTranslateBudget *()> googleBudget;
    };
    // Free-engine runs kept at once (the oldest goes first).
    static constexpr int kMaxBasicRuns = 6;
    static constexpr std::chrono::milliseconds kRevealTick{120};
    static constexpr qint64 kRevealedMarkMs = 1100;
    static constexpr std::chrono::milliseconds kJoinPoll{2000};
    static constexpr std::chrono::milliseconds kJoinLimit{180000};

    AiTranslation(QString novelKey, Deps deps);
    ~AiTranslation() override;
    // The scope's providers, the reader preferences and the novel's settings notifier.
    static Deps scopeDeps(std::shared_ptr<NovelAiSettingsNotifier> settings);

    const QString &novelKey() const { return m_novelKey; }
    const AiTranslationState &state() const { return m_state; }
    const std::optional<TranslationMotionMark> &motion() const { return m_motion; }
    // The language key of the preferences and settings now ("polish", "<code>~<engine>" or the target code).
    QString currentLang() const;

    QCoro::Task<> onChapterShown(int idx, int chapterCount, QString content, LoadChapter loadChapter);
    QCoro::Task<> translateChapter(int idx, QString content, bool force = false, bool interactive = false);
    void setViewTranslated(bool on);
    // The reader's place: a free engine translates around it.
    void readerAt(int chapter, int paragraph);
    QCoro::Task<> targetChanged();
    void setAppForeground(bool foreground);
    void forgetChapter(int idx);
    void forgetTranslations(const QString &lang);
    QCoro::Task<> deleteChapterTranslation(int idx);
    QCoro::Task<bool> hasCached(int idx);
    // Whether the state's error is the failure of this chapter in the current language (the sheet of another
    // chapter, or of one since translated, has nothing to show for it).
    bool failureBelongsTo(int idx) const;
    // New artefacts of this novel were stored elsewhere: titles and the shown chapter are read again.
    QCoro::Task<> refreshFromCache();

    // Speech reads the translation in place of the stored text while the translated view is on.
    QCoro::Task<std::optional<QString>> translationForTts(int idx);
    QCoro::Task<std::optional<QString>> translatedTitleForTts(int idx);
    using ParagraphWait = TranslationParagraphWait;
    struct NarratorText {
        QString text;
        std::optional<QString> language; // none while polishing (the text stays in its own language)
        // While a free engine has not yet translated the paragraph asked for: speech waits, then asks again.
        std::shared_ptr<ParagraphWait> wait;
    };
    std::optional<NarratorText> narratorText(int idx, int paragraph);
    // The free-engine run of a chapter, while one exists.
    const BasicChapterRun *basicRun(int idx) const;

signals:
    void stateChanged();
    void motionChanged();
    void foregroundReturned();
    void basicPumpEnded();

private:
    struct Job;
    using Pair = std::pair<int, QString>;

    void publish(AiTranslationState next);
    AiTranslationState resetFor(const QString &lang) const;
    void publishFinished(int idx, const QString &lang, const QString &text);
    void clearPartial();
    // Clears the error of the job that failed for this chapter once the chapter has a stored translation.
    void endFailureOf(int idx, const QString &lang);
    QCoro::Task<> loadCachedTitles(QList<int> chapters, QString lang);
    QCoro::Task<> showCachedTranslation(int idx, QString lang);
    QCoro::Task<> runAiPath(int idx, QString content, bool force, QString lang);
    QCoro::Task<std::optional<QString>> joinOtherProducer(int idx, QString lang);
    QCoro::Task<> carryOnAfterBackground(std::function<QCoro::Task<>()> action);
    QCoro::Task<> runOne(std::shared_ptr<Job> job, int chunk);
    QCoro::Task<> revealTicker(std::shared_ptr<Job> job);
    QCoro::Task<> revealed(std::shared_ptr<Job> job);
    void reveal(const std::shared_ptr<Job> &job);
    bool step(Job &job);
    void publishJob(Job &job);
    void setMotion(int chapter, QSet<int> inFlight, QSet<int> arrived);
    void clearInFlight(int chapter);
    QCoro::Task<> autoTranslateFrom(int idx, int chapterCount, QString content, LoadChapter loadChapter);
    QCoro::Task<> autoPass(int idx, int chapterCount, QString content, LoadChapter loadChapter);
    QCoro::Task<bool> translateAhead(int idx, LoadChapter loadChapter);
    QCoro::Task<> runAhead(int idx, QStringList chunks, QString lang);
    QCoro::Task<> ensureTitles(QList<int> chapters, QString lang);

    // The free-engine pass: one run per chapter, translated batch by batch around the reader's place.
    std::optional<BasicEngine> basicEngine() const;
    void dropBasicRuns();
    bool dropBasicRun(int idx);
    QCoro::Task<> translateBasic(int idx, QString content, bool force, bool interactive, QString lang);
    QCoro::Task<> basicPump();
    void kickBasicPump();
    QCoro::Task<> runBasicPump();
    void basicFailed(int chapter, const std::shared_ptr<BasicChapterRun> &run, BasicEngine engine,
                     std::exception_ptr failure);
    void showBasic(int chapter, const std::shared_ptr<BasicChapterRun> &run);
    QCoro::Task<> finishBasic(int chapter, std::shared_ptr<BasicChapterRun> run, BasicEngine engine);
    QCoro::Task<> basicTitle(int chapter, std::shared_ptr<BasicChapterRun> run, BasicEngine engine);
    void wakeNarrator(std::optional<int> chapter = std::nullopt, const BasicChapterRun *run = nullptr);

    QString m_novelKey;
    Deps m_deps;
    AiTranslationState m_state;
    std::optional<TranslationMotionMark> m_motion;

    std::optional<int> m_partialChapter;
    QString m_partialLang;
    QHash<QString, QString> m_partialChunks;
    QHash<Pair, QString> m_jobSalts;
    bool m_inBackground = false;
    bool m_carryOnInBackground = false;
    QHash<int, std::shared_ptr<bool>> m_aheadJobs; // chapter → its job's "still running" flag
    std::optional<int> m_foregroundChapter;
    bool m_preferOriginal = false;
    std::optional<int> m_autoPassChapter;
    QSet<Pair> m_autoFailed;
    QSet<Pair> m_titleAttempted;
    QSet<Pair> m_deleted;
    std::optional<int> m_currentChapter;
    std::optional<Pair> m_failedFor; // chapter and language of the last failed job
    bool m_refreshing = false;
    QHash<int, std::shared_ptr<BasicChapterRun>> m_basicRuns;
    QList<int> m_basicRunOrder; // oldest first
    bool m_pumpRunning = false;
    std::pair<int, int> m_readerPlace{-1, 0};
    struct NarratorWaiter {
        int chapter;
        int paragraph;
        std::shared_ptr<ParagraphWait> wait;
    };
    QList<NarratorWaiter> m_narratorWaiters;
};

// The controllers of the open readers, one per novel key while held; a reloaded chapter or deleted language
// reaches the live one. Installed as the scope's AiTranslations.
class AiTranslationFamily : public AiTranslations
{
public:
    using Factory = std::function<std::unique_ptr<AiTranslation>(const QString &novelKey)>;
    explicit AiTranslationFamily(Factory factory);
    // Makes the family the scope's AiTranslations (the controllers read the scope's providers).
    static void install();
    std::shared_ptr<AiTranslation> acquire(const QString &novelKey) { return m_live.acquire(novelKey); }
    std::shared_ptr<AiTranslation> peek(const QString &novelKey) const { return m_live.peek(novelKey); }
    void forgetChapter(const QString &familyKey, int idx) override;
    void forgetTranslations(const QString &familyKey, const QString &language) override;

private:
    KeyedRegistry<QString, AiTranslation> m_live;
};
