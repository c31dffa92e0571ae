#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// The two boards the service keeps: the current week and all time; the name is what the request sends.
enum class LeaderboardBoard { week, all };
QString leaderboardBoardName(LeaderboardBoard board);

struct LeaderboardEntry {
    qint64 place = 0;
    QString nickname;
    QString avatarEmoji;
    int rank = 1;
    int level = 1;
    int titleRank = 1;
    qint64 xp = 0;
    bool isMe = false;
    std::optional<QString> effect;
    std::optional<QString> frame;
    std::optional<QString> avatar;
};

struct LeaderboardMe {
    // None while the user has no points on this board.
    std::optional<qint64> place;
    qint64 xp = 0;
    bool hidden = false;
    // None when the user leads.
    std::optional<qint64> gapToNext;
};

// One board as the service answers GET /progress/leaderboard; read strictly (a present field of the wrong
// type fails the whole page), members of the lists that are not objects skipped.
struct LeaderboardPage {
    qint64 participants = 0;
    QList<LeaderboardEntry> entries;
    std::optional<QDateTime> endsAt;
    std::optional<LeaderboardMe> me;
    QList<LeaderboardEntry> lastWeek;

    static LeaderboardPage fromJson(const QJsonObject &object);
    // The entries the board shows: without the user's own while the user asked to be hidden.
    QList<LeaderboardEntry> shownEntries() const;
};
