#pragma once

#include "features/cultivation/data/cultivation_store.h"
#include "features/cultivation/data/progress_repository.h"
#include "features/cultivation/domain/progress_view.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

class AppScope;
class QQmlEngine;
class QJSEngine;
class ProgressTerms;

// The texts and values of the progress pages, worked out from a progress view (and, for the rank rewards, the
// service's last answer). Pure functions, so each page's rules can be checked without a screen.
namespace ProgressPages {
// The four ranks of the path around a rank: 1-4 for ranks 1 and 2, 6-9 from rank 7.
QList<int> pathWindow(int rank);
// The equipped title when it lies in 1..rank, else the rank's own.
int titleRankOf(const ProgressView &view);
// The equipped frame when it lies in 1..rank, else the rank's own.
int frameRankOf(const ProgressView &view);
QString streakCaption(const ProgressView &view);
// "×1.2" for 120 %; empty below 101 %.
QString multiplierBadge(int pct);
QVariantMap progressPage(const ProgressView &view, const ProgressTerms &terms);
QVariantList ranksList(const ProgressView &view, const ProgressTerms &terms);
QVariantList titleChoices(const ProgressView &view, const ProgressTerms &terms);
// The total at which a reward's rank begins (its milestone); none for rank 1 and past the ladder.
std::optional<qint64> rewardMilestone(const CultivationConfig &config, qint64 rank);
// The rank-reward rows of the service's answer: each reward's state, goal and, on the next one, the bar.
QVariantMap rewardsSection(const ProgressView &view, const std::optional<ProgressRemote> &remote, bool guest,
                           const ProgressTerms &terms);
} // namespace ProgressPages

// The one reader of the user's own progress for the views: the progress view as properties and page texts, the
// progression settings, the rank rewards' claims, and the ways into the progress pages. Made by the scope.
class ProgressModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    // Progress is switched off by the user (the configuration allows it).
    Q_PROPERTY(bool switchedOff READ switchedOff NOTIFY changed)
    Q_PROPERTY(QString style READ style NOTIFY changed)
    Q_PROPERTY(int rank READ rank NOTIFY changed)
    Q_PROPERTY(int level READ level NOTIFY changed)
    Q_PROPERTY(double levelProgress READ levelProgress NOTIFY changed)
    Q_PROPERTY(qint64 xp READ xp NOTIFY changed)
    Q_PROPERTY(int titleRank READ titleRank NOTIFY changed)
    Q_PROPERTY(int frameRank READ frameRank NOTIFY changed)
    Q_PROPERTY(bool showGainInReader READ showGainInReader NOTIFY changed)
    Q_PROPERTY(bool hideInCommunity READ hideInCommunity NOTIFY changed)
    Q_PROPERTY(bool leaderboardEnabled READ leaderboardEnabled NOTIFY changed)
    Q_PROPERTY(QVariantMap page READ page NOTIFY changed)
    Q_PROPERTY(QVariantList ranks READ ranks NOTIFY changed)
    Q_PROPERTY(QVariantList titles READ titles NOTIFY changed)
    Q_PROPERTY(QVariantMap rewards READ rewards NOTIFY changed)
    Q_PROPERTY(int claiming READ claiming NOTIFY changed)
    Q_PROPERTY(QString lifetimeChapters READ lifetimeChapters NOTIFY changed)
    Q_PROPERTY(QString lifetimeWords READ lifetimeWords NOTIFY changed)
    Q_PROPERTY(QString handle READ handle NOTIFY changed)
    // Whether other readers' worn frames and avatar art are drawn (the remote switch for cosmetics).
    Q_PROPERTY(bool cosmeticsShown READ cosmeticsShown NOTIFY changed)
    // Other areas' views shown on the progress page; none until those areas set them.
    Q_PROPERTY(QUrl achievementsCard READ achievementsCard NOTIFY seamsChanged)
    Q_PROPERTY(QUrl coinRewardPopup READ coinRewardPopup NOTIFY seamsChanged)
public:
    static ProgressModel &instance();
    static std::unique_ptr<ProgressModel> create(AppScope &);
    static ProgressModel *create(QQmlEngine *, QJSEngine *);
    ~ProgressModel() override;

    bool loaded() const;
    bool enabled() const;
    bool revealed() const;
    bool switchedOff() const;
    // Whether the configuration offers progression at all, switched on or off by the reader: the settings row
    // stays while it does, reading "Off" when switched off.
    bool offered() const;
    QString style() const;
    int rank() const;
    int level() const;
    double levelProgress() const;
    qint64 xp() const;
    int titleRank() const;
    int frameRank() const;
    bool showGainInReader() const;
    bool hideInCommunity() const;
    bool leaderboardEnabled() const;
    QVariantMap page() const;
    QVariantList ranks() const;
    QVariantList titles() const;
    QVariantMap rewards() const;
    int claiming() const { return m_claiming.value_or(0); }
    QString lifetimeChapters() const;
    QString lifetimeWords() const;
    QString handle() const;
    bool cosmeticsShown() const;
    QUrl achievementsCard() const { return m_achievementsCard; }
    QUrl coinRewardPopup() const { return m_coinRewardPopup; }
    void setAchievementsCard(const QUrl &url);
    void setCoinRewardPopup(const QUrl &url);

    // The colour with its opacity replaced.
    Q_INVOKABLE QColor alpha(const QColor &color, double opacity) const;
    // The rank's colours, {base, light, deep}.
    Q_INVOKABLE QVariantMap palette(int rank) const;
    // Texts in the viewer's style (or `style` when given).
    Q_INVOKABLE QString rankName(int rank, const QString &style = {}) const;
    Q_INVOKABLE QString rankTitle(int rank, const QString &style = {}) const;
    Q_INVOKABLE QString standing(int rank, int level, const QString &style = {}) const;
    Q_INVOKABLE QString levelText(int level, const QString &style = {}) const;
    // The rank-up page's kicker ("Breakthrough" / "Rank up") and its line for the rank left behind.
    Q_INVOKABLE QString rankUpKicker(const QString &style = {}) const;
    Q_INVOKABLE QString rankCompleted(int rank, const QString &style = {}) const;
    Q_INVOKABLE QString pointsText(qint64 amount, const QString &style = {}) const;
    Q_INVOKABLE QString compact(qint64 amount) const;
    // The summary card's texts; the style screen's options; a rank card's values.
    Q_INVOKABLE QVariantMap summary() const;
    Q_INVOKABLE QVariantList styleOptions() const;
    Q_INVOKABLE QVariantMap shareCard(int rank) const;
    // The settings row's subtitle: "Off", or the standing; empty while loading.
    Q_INVOKABLE QString tileSubtitle() const;

    // The settings writes.
    Q_INVOKABLE void chooseStyle(const QString &style);
    Q_INVOKABLE void switchOff();
    // Marks progress revealed at the current level; true when the progress page should follow.
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void pickTitle(int rank);
    Q_INVOKABLE void pickFrame(int rank);
    Q_INVOKABLE void setShowGain(bool show);
    Q_INVOKABLE void setHidden(bool hide);
    // Claims a rank's reward: one claim at a time; `claimFailed` or `claimGranted` follows.
    Q_INVOKABLE void claim(int rank);

    // Ways in: the page for the progress row and the summary card, the rank-up page when one waits.
    Q_INVOKABLE void openProgress();
    Q_INVOKABLE void openLeaderboard();
    // `caller` is the view asking (the progress page); the page is pushed only while it is still shown once the
    // rank is marked celebrated. Without one the reader asks, and `readerFree` is asked again then.
    Q_INVOKABLE void maybeShowRankUp(QObject *caller = nullptr);
    // Starts loading the lifetime totals (rank-up and share pages).
    Q_INVOKABLE void watchLifetime();

    // A credit's gain while reading: the points line when the user wants it (foreground, progression on and
    // revealed, the setting on, a gain above 0), then the rank-up page when one waits and the reader is free.
    // Away from the front nothing is shown, but a new level within the rank still counts as celebrated.
    void creditShown(const CreditOutcome &outcome, bool readerFree, bool inFront = true);
    // The coins line while reading (reading-time rewards): nothing once the reader has gone (the seconds of a
    // closing reader are paid after it closed).
    void showCoins(qint64 coins);
    // The reader has gone: the lines it was showing go with it.
    void readerLeft();

    // Tests: where the pages are pushed instead of the router.
    std::function<void(const QString &location)> push;

    // The page the points and coin lines are drawn over (the reader's): its background, its secondary text
    // and its accent. Unset, the lines take the window's colours.
    struct PageColors {
        QColor background;
        QColor secondaryText;
        QColor accent;
    };
    std::function<PageColors()> pageColors;
    // Whether the reader is still in front and free for the rank-up page (speech not playing). Unset: it is.
    std::function<bool()> readerFree;
    // Whether a reader is on screen, for the lines that belong to it. Unset: one is.
    std::function<bool()> readerShown;

signals:
    void changed();
    void seamsChanged();
    void claimFailed(const QString &message);
    // Coins granted for a rank: the popup's title and subtitle.
    void claimGranted(int coins, const QString &title, const QString &subtitle);
    // The hide-from-the-boards flag was written and the service told: the boards are fetched again.
    void hiddenChanged();
    // The dot and the text take the given colours; invalid ones leave the window's.
    void gainShown(const QString &text, int rank, const QColor &dot, const QColor &textColor);
    void coinsShown(const QString &text, const QColor &dot, const QColor &textColor);
    // The points and coin lines on show go at once.
    void linesDropped();

protected:
    ProgressModel();

private:
    QCoro::Task<> runClaim(int rank);
    QCoro::Task<> showRankUp(std::function<bool()> stillThere);
    void go(const QString &location);
    void lifetimeLoaded();

    std::optional<int> m_claiming;
    bool m_rankUpRunning = false;
    std::shared_ptr<void> m_lifetimeLease;
    qint64 m_chapters = 0;
    qint64 m_words = 0;
    QUrl m_achievementsCard;
    QUrl m_coinRewardPopup;
};
