#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Decides whether a cosmetic moves. It stands still unless it animates at all, the cosmetics frame rate is above
// 0, the name-effect level is full, no place above suppresses effects, and the platform neither asks to disable
// animations nor runs accessible navigation. While it may move and its place shows tickers it wants a slot on
// the cosmetics clock (`wantsClock`); the clock's owner answers with `fullSlot`. A moving cosmetic needs a full
// slot unless it is featured. Its content follows `moving`, `still` and, while moving, `phase`.
class CosmeticMotion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool animates READ animates WRITE setAnimates NOTIFY changed)
    Q_PROPERTY(bool featured READ featured WRITE setFeatured NOTIFY changed)
    Q_PROPERTY(int frameRate READ frameRate WRITE setFrameRate NOTIFY changed)
    Q_PROPERTY(QString level READ level WRITE setLevel NOTIFY changed)
    Q_PROPERTY(bool suppressed READ suppressed WRITE setSuppressed NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(bool accessibleNavigation READ accessibleNavigation WRITE setAccessibleNavigation NOTIFY changed)
    Q_PROPERTY(bool tickersEnabled READ tickersEnabled WRITE setTickersEnabled NOTIFY changed)
    Q_PROPERTY(bool fullSlot READ fullSlot WRITE setFullSlot NOTIFY changed)
    Q_PROPERTY(double activeSeconds READ activeSeconds WRITE setActiveSeconds NOTIFY phaseChanged)
    Q_PROPERTY(double activeLength READ activeLength WRITE setActiveLength NOTIFY phaseChanged)
    Q_PROPERTY(bool wantsClock READ wantsClock NOTIFY changed)
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    Q_PROPERTY(bool still READ still NOTIFY changed)
    Q_PROPERTY(double phase READ phase NOTIFY phaseChanged)
public:
    explicit CosmeticMotion(QObject *parent = nullptr) : QObject(parent) {}

    bool animates() const { return m_animates; }
    void setAnimates(bool v) { set(m_animates, v); }
    bool featured() const { return m_featured; }
    void setFeatured(bool v) { set(m_featured, v); }
    int frameRate() const { return m_frameRate; }
    void setFrameRate(int v) { set(m_frameRate, v); }
    QString level() const { return m_level; }
    void setLevel(const QString &v) { set(m_level, v); }
    bool suppressed() const { return m_suppressed; }
    void setSuppressed(bool v) { set(m_suppressed, v); }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool v) { set(m_reduceMotion, v); }
    bool accessibleNavigation() const { return m_accessibleNavigation; }
    void setAccessibleNavigation(bool v) { set(m_accessibleNavigation, v); }
    bool tickersEnabled() const { return m_tickersEnabled; }
    void setTickersEnabled(bool v) { set(m_tickersEnabled, v); }
    bool fullSlot() const { return m_fullSlot; }
    void setFullSlot(bool v) { set(m_fullSlot, v); }
    double activeSeconds() const { return m_activeSeconds; }
    void setActiveSeconds(double v);
    double activeLength() const { return m_activeLength; }
    void setActiveLength(double v);

    // Motion allowed and wanted, whatever the slot.
    bool allowed() const;
    bool wantsClock() const { return allowed() && m_tickersEnabled; }
    bool moving() const { return allowed() && (m_fullSlot || m_featured); }
    bool still() const { return !moving(); }
    // The phase in 0..1 while moving, the clock's active seconds over its active length; -1 for none.
    double phase() const;

signals:
    void changed();
    void phaseChanged();

private:
    template <typename T> void set(T &member, const T &v)
    {
        if (member == v)
            return;
        member = v;
        emit changed();
        emit phaseChanged();
    }

    bool m_animates = false, m_featured = false;
    int m_frameRate = 0;
    QString m_level;
    bool m_suppressed = false, m_reduceMotion = false, m_accessibleNavigation = false;
    bool m_tickersEnabled = true, m_fullSlot = true;
    double m_activeSeconds = -1, m_activeLength = 3.2;
};
