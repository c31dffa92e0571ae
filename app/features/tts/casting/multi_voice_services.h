#pragma once

#include "core/analytics/analytics_service.h"
#include "features/ai/domain/ai_config.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/tts/data/casting/novel_cast_repository.h"
#include "features/tts/domain/multi_voice/auto_cast.h"
#include "features/tts/domain/multi_voice/speaker_map.h"
#include "features/tts/domain/voice_plan.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class AiCacheService;
class AiService;
class AppScope;
class PreferenceStore;
class TtsService;

// The user's gender tags for system voices ("name|locale" to "m", "f" or "u"), kept in the preferences under
// "tts.voice_gender_tags".
class VoiceGenderTags : public QObject
{
    Q_OBJECT
public:
    explicit VoiceGenderTags(PreferenceStore &prefs, QObject *parent = nullptr);
    // The stored map, read once; a tag set before that read stays on top of it.
    const QHash<QString, QString> &tags();
    void set(const QString &voiceId, const QString &gender);
    // Raised by every set: a sheet tells from it whether anything was tagged.
    int revision() const { return m_revision; }

signals:
    void changed();

private:
    void load();
    PreferenceStore &m_prefs;
    QHash<QString, QString> m_tags;
    bool m_loaded = false;
    int m_revision = 0;
};

// Multi-voice reading is on: the reader's switch and the remote flag.
bool multiVoiceEnabled(const ReaderPrefs &prefs, const std::function<bool(const QString &)> &remoteFlag);

// What the planner and the attribution runner read; the application's come from castingDepsForApp().
struct CastingDeps {
    std::function<ReaderPrefs()> prefs;
    std::function<bool(const QString &)> remoteFlag;
    AiCacheService *cache = nullptr;
    NovelCastRepository *repository = nullptr;
    std::function<QCoro::Task<VoicePool>(TtsService *engine, QString language)> voicePool;
    std::function<void(const QString &, const AnalyticsParams &)> logEvent;
    // The chosen AI provider's configuration and client, none when AI cannot run (no key, not hosted).
    std::function<QCoro::Task<std::optional<std::pair<AiConfig, AiService *>>>()> ai;
    // A chapter's spoken text (a "book:" key reads the book's section), none when it cannot be had.
    std::function<QCoro::Task<std::optional<QString>>(QString novelKey, int chapterIdx)> chapterText;
};

// Asks the AI who says each quote of a chapter, one job at a time in the order queued, for the chapter being
// planned (when no map is stored for its text) and the next one; the result is stored for the planner.
class SpeakerAttributionRunner : public QObject
{
    Q_OBJECT
public:
    explicit SpeakerAttributionRunner(CastingDeps deps, QObject *parent = nullptr);
    ~SpeakerAttributionRunner() override;

    void scheduleAround(int chapterIdx, bool mapCached, QString language, QString novelKey, QStringList paragraphs);
    // The chapter's merged map, stored; none when nothing was asked (AI off, already stored, no quotes).
    QCoro::Task<std::optional<SpeakerMap>> attribute(bool addCast, int chapterIdx, QString language, QString novelKey,
                                                     QStringList paragraphs);
    QSet<QString> pendingKeys() const { return m_pending; }
    bool busy() const { return m_running; }

signals:
    void idle();

private:
    using Loader = std::function<QCoro::Task<std::optional<QStringList>>()>;
    struct Job {
        QString key;
        QString novelKey;
        int chapterIdx = 0;
        QString language;
        Loader loader;
        bool addCast = true;
    };
    void enqueue(Job job);
    QCoro::Task<> pump();
    QCoro::Task<> runJob(Job job);

    CastingDeps m_deps;
    QList<Job> m_queue;
    QSet<QString> m_pending;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Splits a chapter into spoken paragraphs the way the speech controller does, so quote numbers and the source
// hash agree.
QStringList splitTtsParagraphs(const QString &text);
// The source hash of a chapter's spoken paragraphs.
QString castingSourceHash(const QStringList &paragraphs);

// The speech controller's plan source: narration in the narrator's voice, every quote in its speaker's voice.
// Reads only what is stored (the AI map, the cast, the corrections, the pool); the AI works in the background.
class MultiVoicePlanner : public VoicePlanSource
{
public:
    MultiVoicePlanner(CastingDeps deps, SpeakerAttributionRunner *runner);
    QCoro::Task<std::shared_ptr<const ChapterVoicePlan>> planFor(int chapterIdx,
                                                                 std::function<bool(const QString &)> skipLine,
                                                                 QString language, QString novelKey,
                                                                 QStringList paragraphs, TtsService *engine) override;

private:
    CastingDeps m_deps;
    SpeakerAttributionRunner *m_runner = nullptr;
};

// Auto-casts a whole novel again (after gender tags changed); locked and hidden rows stay as they are.
QCoro::Task<> recastNovel(NovelCastRepository &repository, QString novelKey, VoicePool pool);

// The voices the engine can lend to characters for the speech language.
QCoro::Task<VoicePool> voicePoolFor(TtsService *engine, QString language, VoiceGenderTags &tags,
                                    std::optional<QString> currentSystemVoice);
