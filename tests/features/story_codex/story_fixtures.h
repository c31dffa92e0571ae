#pragma once

#include "features/story/domain/story_records.h"
#include "features/story/domain/story_horizon.h"
#include "core/database/database_service.h"
#include "core/state/app_scope.h"
#include "core/storage/app_paths.h"
#include "support/database_closer.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_data_dir.h"

#include <optional>

#include <QMap>
#include <QStringList>

// Small digests and horizons for the codex and question tests.
inline DigestEntity entity(const QString &name, const QString &kind = QStringLiteral("character"),
                           QStringList aliases = {}, const QString &note = {})
{
    DigestEntity e;
    e.kind = kind;
    e.name = name;
    e.aliases = std::move(aliases);
    e.note = note;
    return e;
}

inline ChapterDigest digest(const QString &summary, QList<DigestEntity> entities = {})
{
    ChapterDigest d;
    d.summary = summary;
    d.entities = std::move(entities);
    return d;
}

inline StoryHorizon horizonAt(int chapterIdx, double readFraction = 1.0)
{
    StoryHorizon h;
    h.chapterIdx = chapterIdx;
    h.readFraction = readFraction;
    return h;
}

inline QString u(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A fresh data folder, an application scope on a fake clock and the application's database.
struct StoryDbFixture {
    TempDataDir data;
    ScopedAppScope scope;
    FakeClock *clock = nullptr;
    std::optional<DatabaseCloser> closer;
    StoryDbFixture()
    {
        auto owned = std::make_unique<FakeClock>();
        clock = owned.get();
        scope.scope().set<Clock>(std::move(owned));
        AppPaths::resetForTests();
        runTask(DatabaseService::instance().init());
        closer.emplace();
    }
};
