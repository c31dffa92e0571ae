#pragma once

#include <QString>
#include <memory>

class AppScope;

// Credits reading towards the cultivation ranks: a finished chapter, and the reading time banked while moving
// back or jumping. The cultivation area fills this; until then nothing is credited.
class CultivationTracker
{
public:
    virtual ~CultivationTracker() = default;
    static CultivationTracker &instance();
    static std::unique_ptr<CultivationTracker> create(AppScope &);
    virtual void commitChapter(int /*idx*/, const QString &/*familyKey*/, int /*wordCount*/) {}
    virtual void take() {}
};
