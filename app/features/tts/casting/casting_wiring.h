#pragma once

#include "features/tts/casting/multi_voice_services.h"

#include <QObject>
#include <memory>

class AppScope;
class AppDatabase;

// The process's casting: the cast store, the gender tags, the attribution queue, and the voice pool the cast
// screens show (made again when the engine, the language or the tags change).
class CastingServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool castHasNoVoices READ castHasNoVoices NOTIFY poolChanged)
    Q_PROPERTY(bool poolLoading READ poolLoading NOTIFY poolChanged)
public:
    CastingServices(AppDatabase &db, PreferenceStore &prefs, CastingDeps deps);
    ~CastingServices() override;
    static CastingServices &instance();
    static std::unique_ptr<CastingServices> create(AppScope &scope);

    NovelCastRepository &repository() { return m_repository; }
    VoiceGenderTags &genderTags() { return m_tags; }
    SpeakerAttributionRunner &runner() { return *m_runner; }
    const CastingDeps &deps() const { return m_deps; }

    // The pool for casting, none while it loads or when it failed.
    const std::optional<VoicePool> &pool() const { return m_pool; }
    bool poolLoading() const { return m_loading; }
    // False while loading or failed; otherwise whether no voice but the narrator's is offered (so characters
    // share the narrator's voice).
    bool castHasNoVoices() const;
    // Reads the pool again; the task ends with the new pool.
    QCoro::Task<VoicePool> reloadPool();
    // Where the pool comes from (the application: the speech engine in use).
    std::function<QCoro::Task<VoicePool>()> poolSource;

    // The speech controller's cast changed: the plan is made again.
    std::function<QCoro::Task<>()> refreshVoices;

signals:
    void poolChanged();

private:
    AppDatabase &m_db;
    NovelCastRepository m_repository;
    VoiceGenderTags m_tags;
    CastingDeps m_deps;
    std::unique_ptr<SpeakerAttributionRunner> m_runner;
    std::optional<VoicePool> m_pool;
    bool m_loading = false;
    int m_poolGeneration = 0;
};

// Installs the multi-voice planner as the speech controller's plan source and connects the cast pool to the
// speech engine (once, at start-up).
void installCasting();
// The deps of the application's planner and runner.
CastingDeps castingDepsForApp(AppDatabase &db);
