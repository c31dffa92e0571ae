#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class NameEffectClock;

// A view's hold on one of the two shared clocks, and what it reads from them: while `wanted` it holds the
// cosmetics clock (pool "cosmetics", six full slots) or the name-effect clock (pool "names", its eight), taken
// and given back after the current turn, never while bindings are being evaluated. It passes on the clock's
// time while held, the full-slot answer as slots change, the name-effect level, the cosmetics frame rate and
// the sprite steps for that rate.
class CosmeticsSlot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool names READ names WRITE setNames NOTIFY changed)
    Q_PROPERTY(bool wanted READ wanted WRITE setWanted NOTIFY changed)
    // The holder reports its paints (markPainted): one that has not painted for two ticks counts as off
    // screen and stops taking one of its pool's full slots. Set before the slot is first held.
    Q_PROPERTY(bool tracksPaint READ tracksPaint WRITE setTracksPaint NOTIFY changed)
    Q_PROPERTY(bool holding READ holding NOTIFY changed)
    Q_PROPERTY(bool fullSlot READ fullSlot NOTIFY changed)
    Q_PROPERTY(QString level READ level NOTIFY levelsChanged)
    Q_PROPERTY(int frameRate READ frameRate NOTIFY levelsChanged)
    Q_PROPERTY(int spriteSteps READ spriteSteps NOTIFY levelsChanged)
    Q_PROPERTY(double activeSeconds READ activeSeconds NOTIFY timeChanged)
    Q_PROPERTY(double activeLength READ activeLength CONSTANT)
    Q_PROPERTY(int cycleIndex READ cycleIndex NOTIFY timeChanged)
    Q_PROPERTY(double elapsedMs READ elapsedMs NOTIFY timeChanged)
public:
    static constexpr int kCosmeticsSlots = 6;

    explicit CosmeticsSlot(QObject *parent = nullptr);
    ~CosmeticsSlot() override;

    bool names() const { return m_names; }
    void setNames(bool names);
    bool wanted() const { return m_wanted; }
    void setWanted(bool wanted);
    bool tracksPaint() const { return m_tracksPaint; }
    void setTracksPaint(bool tracks);
    bool holding() const { return m_holding; }
    // A paint of the holder while it can be seen; nothing while the slot is not held.
    Q_INVOKABLE void markPainted();
    bool fullSlot() const { return m_full; }
    QString level() const;
    int frameRate() const;
    int spriteSteps() const;
    // -1 while not held, paused or resting.
    double activeSeconds() const;
    double activeLength() const;
    int cycleIndex() const;
    // -1 while not held.
    double elapsedMs() const;


signals:
    void changed();
    void levelsChanged();
    void timeChanged();

private:
    NameEffectClock &clock() const;
    void syncLater();
    void sync();
    void release();
    void onSlotChanges();

    bool m_names = false, m_wanted = false, m_tracksPaint = false, m_holding = false, m_full = true, m_syncQueued = false;
    NameEffectClock *m_held = nullptr;
};
