#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class AppScope;

// A reading position from another device.
struct RemoteReadingPosition {
    int index = 0;
    double fraction = 0;
    QDateTime clientTime;

    // Worth offering a jump: another chapter or section, or a scroll fraction 0.02 or more away (a fraction
    // that is not a number differs in nothing). Two fractions 0.02 apart often subtract to a hair below it
    // (0.30 - 0.28), which still counts as 0.02.
    bool differsFrom(int otherIndex, double otherFraction) const
    {
        return otherIndex != index || std::abs(otherFraction - fraction) >= 0.02 - 1e-9;
    }
};

// The server copy of reading positions. The accounts area installs the real exchange; until then nothing is
// sent and nothing newer is ever found, as for a guest.
class ProgressSyncService
{
public:
    virtual ~ProgressSyncService() = default;
    static ProgressSyncService &instance();
    static std::unique_ptr<ProgressSyncService> create(AppScope &);
    // True when the server took the position (or nothing had to be sent); false when it holds another one,
    // which then replaced the local row.
    virtual QCoro::Task<bool> postProgress(int chapterIdx, QDateTime clientTime, QString novelKey, double fraction);
    // The server's position when it is newer than the local one, was written to the local row and differs
    // from the local place; otherwise none.
    virtual QCoro::Task<std::optional<RemoteReadingPosition>> pullIfNewer(QString novelKey);
};

// A reading place whose write failed stays pending and is written again: `again` runs once, kDelay later on the
// application clock, unless its owner went, cancel() was called or a later schedule() replaced it. Waits only
// after a write, so a reader at rest schedules nothing. The novel reader's throttle between writes is the same
// wait.
class PlaceWriteRetry
{
public:
    static constexpr std::chrono::seconds kDelay{30};
    void schedule(QObject *owner, std::function<void()> again);
    void cancel() { ++m_generation; }

private:
    quint64 m_generation = 0;
};

// When a novel reader's scroll position reaches the database: not before 5 s in the chapter or 5 % of
// scrolling, then at most every 30 s and only after a move of 0.05; forced on flush and on shut-down. One per
// open novel reader. Times come from the application clock.
class ProgressFlusher : public QObject
{
    Q_OBJECT
public:
    ProgressFlusher(QString novelKey, AppDatabase &db, bool mayPush, QObject *parent = nullptr);
    ~ProgressFlusher() override;

    void onEnterChapter(int idx);
    void onScroll(int idx, double fraction);
    void seedSaved(int idx, double fraction, bool overwrite = false);
    QCoro::Task<> flushNow();
    // Stops the timers and, when activated, persists a pending position that differs from the one sent.
    QCoro::Task<> shutdown();

    bool activated() const { return m_activated; }
    bool isShutDown() const { return m_shutDown; }

signals:
    // After each local write (tests, quick actions).
    void persisted(int idx, double fraction);

private:
    QCoro::Task<> runDwell(quint64 generation);
    void runThrottle();
    void trySend();
    bool movedEnough(double minimumMove) const;
    QCoro::Task<> persist(bool force);

    QString m_key;
    // The database can go before the reader that owns this (a fresh start replaces it): a timer that fires
    // after that writes nothing instead of reaching a destroyed database.
    QPointer<AppDatabase> m_db;
    bool m_mayPush = false;
    bool m_activated = false;
    bool m_scrolled = false;
    bool m_shutDown = false;
    double m_furthest = 0;
    std::optional<int> m_pendingIdx;
    double m_pendingPct = 0;
    std::optional<int> m_sentIdx;
    double m_sentPct = 0;
    std::optional<qint64> m_lastPersistMs;
    quint64 m_dwellGeneration = 0;
    PlaceWriteRetry m_throttle;
    quint64 m_chapterSerial = 0;
};

// Family keys with an open reader: positions pulled by the library sync are not applied to them.
class ReaderPlaceHolds
{
public:
    static constexpr std::chrono::seconds kLaunchHold{60};

    static void hold(const QString &familyKey);
    static void release(const QString &familyKey);
    // The reader the launch reopens is held for a minute before it exists, so that a pull finishing first
    // leaves its place alone; a reader taking the key, or a later launch hold, ends it sooner.
    static void holdForLaunch(const QString &familyKey);
    static bool isHeld(const QString &familyKey);
    // Every held key, for work that runs away from the UI thread.
    static QSet<QString> heldKeys();
};
