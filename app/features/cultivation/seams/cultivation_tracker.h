#pragma once

#include <QString>
#include <QtGlobal>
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
    // Hands back the whole seconds banked so far and starts the stopwatch again from zero (it stays stopped
    // when it was); a caller that drops them (a jump back) leaves them uncredited.
    virtual qint64 take() { return 0; }
    // Time accrues while the reader is in front or speech plays (so listening in the background still counts).
    virtual void setReaderActive(bool) {}
    virtual void setListening(bool) {}
};
