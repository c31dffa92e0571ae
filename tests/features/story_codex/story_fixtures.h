#pragma once

#include "features/story/domain/chapter_digest.h"
#include "features/story/domain/story_horizon.h"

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
