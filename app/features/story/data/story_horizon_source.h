#pragma once

#include "features/story/domain/story_horizon.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class AppDatabase;

// The horizon of a novel key (reading_progress) or "book:" key (book_progresses), together with the chapters
// the progression credited as read (cultivation_credits, stored under the full key). Make one per use.
class StoryHorizonSource
{
public:
    explicit StoryHorizonSource(AppDatabase &db) : m_db(db) {}

    QCoro::Task<StoryHorizon> load(QString key);
    // The chapters read on the last reading day before `todayKey` (yyyymmdd) within the horizon, at most the
    // last 8; without such a day, the two chapters before the horizon chapter and that one once started.
    QCoro::Task<QList<int>> lastSessionChapters(QString key, StoryHorizon horizon, int todayKey);

private:
    AppDatabase &m_db;
};
