#pragma once

#include <QString>
#include <memory>

class AppScope;

// Credits reading towards the cultivation ranks: a finished chapter, and the reading time banked while moving
// back or jumping. The cultivation area installs the live tracker at start-up; this default credits nothing.
class CultivationTracker
{
public:
    virtual ~CultivationTracker() = default;
    static CultivationTracker &instance();
    static std::unique_ptr<CultivationTracker> create(AppScope &);
    // A chapter finished by reading, or (`listened`) by speech reaching its end.
    virtual void commitChapter(int /*idx*/, const QString & /*familyKey*/, int /*wordCount*/, bool /*listened*/ = false) {}
    // Drops the time banked so far (a jump back is not credited later).
    virtual void take() {}
    // Time accrues while the reader is in front or speech plays.
    virtual void setReaderActive(bool) {}
    virtual void setListening(bool) {}
};
