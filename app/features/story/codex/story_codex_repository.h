#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppDatabase;
struct StoryCodexProfileLocal;
struct StoryHorizon;

// Codex profiles over `story_codex_profiles`: one per family key, story language and entry key, with the
// chapter it was written through. A profile written past the horizon is never read back.
class StoryCodexRepository
{
public:
    // `db` null: the application's database.
    explicit StoryCodexRepository(AppDatabase *db = nullptr);

    QCoro::Task<std::optional<StoryCodexProfileLocal>> profile(QString familyKey, StoryHorizon horizon, QString lang,
                                                               QString nameKey);
    // Inserts, or replaces the row of the same family, language and entry, in one transaction.
    QCoro::Task<> put(QString familyKey, QString lang, QString nameKey, QString profile, int throughIdx);

private:
    AppDatabase &m_db;
};
