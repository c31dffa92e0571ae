#pragma once

#include "features/cultivation/data/leaderboard_page.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppScope;
class HttpClient;
class ProgressTerms;

// The boards' pages while some view watches them: fetched on first use, kept while a lease lives, dropped when
// the last one goes, and fetched again after the account changes or the user's visibility does.
class LeaderboardPages : public QObject
{
    Q_OBJECT
public:
    static LeaderboardPages &instance();
    static std::unique_ptr<LeaderboardPages> create(AppScope &);
    explicit LeaderboardPages(std::function<HttpClient &()> http);

    struct State {
        std::optional<LeaderboardPage> page;
        bool loading = false;
        bool failed = false;
    };
    State state(LeaderboardBoard board) const;
    // Keeps the board's page while the lease lives; the first lease fetches it.
    std::shared_ptr<void> watch(LeaderboardBoard board);
    // Fetches again; a failure keeps the page on show.
    QCoro::Task<> refresh(LeaderboardBoard board);
    // Forgets both boards' pages and fetches the watched ones again.
    void discardAll();

signals:
    void changed();

private:
    struct Slot {
        State state;
        int watchers = 0;
        int serial = 0;
    };
    Slot &slot(LeaderboardBoard board) { return m_slots[board == LeaderboardBoard::week ? 0 : 1]; }
    const Slot &slot(LeaderboardBoard board) const { return m_slots[board == LeaderboardBoard::week ? 0 : 1]; }

    std::function<HttpClient &()> m_http;
    Slot m_slots[2];
};

// The board as the screen and the entry card show it.
namespace LeaderboardTexts {
// "Ends in 2 days", "Ends in 5 hours", "Ends within the hour" (also once past).
QString endsIn(const QDateTime &endsAt, const QDateTime &now);
QVariantMap entry(const LeaderboardEntry &entry, const ProgressTerms &terms);
// Everything the screen shows of a page: the caption, the podium and rows, last week, the my bar, privacy.
QVariantMap screen(const LeaderboardPage &page, LeaderboardBoard board, bool guest, const ProgressTerms &terms,
                   const QDateTime &now);
} // namespace LeaderboardTexts

// One view's board: the screen (the board it selects) or the entry card (the week board).
class LeaderboardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString board READ board WRITE setBoard NOTIFY boardChanged)
    // Whether the model watches its board (a hidden card does not).
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY boardChanged)
    // "loading", "error" or "page".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // The entry card: its subtitle and the first three faces (none with fewer than three entries).
    Q_PROPERTY(QString cardSubtitle READ cardSubtitle NOTIFY changed)
    Q_PROPERTY(QVariantList faces READ faces NOTIFY changed)
public:
    explicit LeaderboardModel(QObject *parent = nullptr);

    QString board() const { return leaderboardBoardName(m_board); }
    void setBoard(const QString &board);
    bool active() const { return m_active; }
    void setActive(bool active);
    QString status() const;
    bool refreshing() const;
    QVariantMap view() const;
    QString cardSubtitle() const;
    QVariantList faces() const;

    Q_INVOKABLE void retry();
    Q_INVOKABLE void refresh();
    // Takes the user off the boards or puts them back.
    Q_INVOKABLE void setHidden(bool hidden);

signals:
    void boardChanged();
    void changed();
    void refreshed();

private:
    void rewatch();

    LeaderboardBoard m_board = LeaderboardBoard::week;
    bool m_active = true;
    std::shared_ptr<void> m_lease;
};
