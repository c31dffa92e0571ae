#pragma once

#include <QList>
#include <QString>
#include <optional>

// What the wallet's small views show, computed from their inputs only.

// A chapter range named by a ledger reference ("novel:<key>:ch3-12", optionally after "refund:").
struct DownloadRef {
    QString novelKey;
    qint64 first = 0;
    qint64 last = 0;
    qint64 count() const { return last - first + 1; }
    static std::optional<DownloadRef> tryParse(const std::optional<QString> &refId);
};

struct TransactionLook {
    QString label;
    // The icon's name in the icon font.
    QString icon;
    std::optional<DownloadRef> ref;
};
TransactionLook transactionLook(const QString &reason, const std::optional<QString> &refId);

struct MilestoneChip {
    int minutes = 0;
    int coins = 0;
    bool claimed = false;
    bool reached = false;
};
struct ReadingMilestones {
    qint64 minutesRead = 0;
    // None when every tier is paid.
    std::optional<int> nextTier;
    int targetMinutes = 0;
    int targetCoins = 0;
    int totalCoins = 0;
    double progress = 0;
    QList<MilestoneChip> chips;
};
ReadingMilestones readingMilestones(qint64 secondsToday, qint64 claimedMask, const QList<int> &tierMinutes,
                                    const QList<int> &tierCoins, int tierCount);

struct StreakStop {
    int day = 1;
    int coins = 0;
    bool done = false;
    bool isToday = false;
    bool current() const { return isToday && !done; }
};
struct StreakCalendar {
    int position = 1;
    int completed = 0;
    // The progress line's length in slots (0..6).
    double lineSlots = 0;
    QList<StreakStop> stops;
};
StreakCalendar streakCalendar(int streak, const QList<int> &rewards, bool claimedToday);
