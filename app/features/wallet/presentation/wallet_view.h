#pragma once

#include "features/wallet/domain/ad_free.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <functional>
#include <memory>

class AppScope;
class QQmlEngine;
class QJSEngine;
struct CoinTransactionLocal;
template <class T>
class QueryWatcher;

// The wallet's screens and sheets as the views see them: the balance, the daily reward card, the reading
// milestones, the welcome-bonus tile, the ad-free banner and sheet, the earn sheet's ad tile and the coin
// history, each computed from the wallet, the coin configuration and the ad-free window. The views call its
// actions; messages and popups come back through its signals.
class WalletView : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // "Error: " and why the wallet could not be read, shown in place of the page's content; empty otherwise.
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(int balance READ balance NOTIFY changed)
    Q_PROPERTY(QVariantMap daily READ daily NOTIFY changed)
    Q_PROPERTY(QVariantMap milestones READ milestones NOTIFY changed)
    Q_PROPERTY(QVariantMap welcome READ welcome NOTIFY changed)
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY adFreeTimeChanged)
    Q_PROPERTY(QVariantMap adTile READ adTile NOTIFY changed)
    Q_PROPERTY(QVariantList transactions READ transactions NOTIFY transactionsChanged)
    Q_PROPERTY(bool transactionsLoaded READ transactionsLoaded NOTIFY transactionsChanged)
    Q_PROPERTY(bool claimBusy READ claimBusy NOTIFY changed)
    Q_PROPERTY(bool adBusy READ adBusy NOTIFY changed)
    Q_PROPERTY(QVariantMap adFree READ adFree NOTIFY adFreeTimeChanged)
public:
    static WalletView &instance();
    static WalletView *create(QQmlEngine *, QJSEngine *);
    static std::unique_ptr<WalletView> create(AppScope &);
    ~WalletView() override;

    bool loaded() const;
    QString loadError() const;
    int balance() const;
    // The daily reward card: streak, claimed, reward, next, weekly, countdown, title, calendar stops.
    QVariantMap daily() const;
    // Empty when no tier can pay.
    QVariantMap milestones() const;
    // {shown, subtitle, upTo}
    QVariantMap welcome() const;
    // {shown, active, subtitle, pill, price}
    QVariantMap banner() const;
    // {title, subtitle, badge, enabled, remaining}
    QVariantMap adTile() const;
    QVariantList transactions() const;
    bool transactionsLoaded() const;
    bool claimBusy() const { return m_claimBusy; }
    bool adBusy() const { return m_adBusy; }
    // The ad-free sheet for its current choice: options (cards), chosen id, affordable, over the ceiling,
    // status and button texts, the active strip.
    QVariantMap adFree() const;

    Q_INVOKABLE void claimDaily();
    Q_INVOKABLE void refresh();
    // The wallet screen was opened: the one-off wallet-open bonus when it is due.
    Q_INVOKABLE void screenOpened();
    Q_INVOKABLE void watchAd();
    // The earn-coins sheet says when it opens and when it goes: a watch pays and speaks only while one is open.
    Q_INVOKABLE void earnSheetOpened() { ++m_earnSheets; }
    Q_INVOKABLE void earnSheetClosed() { m_earnSheets = std::max(0, m_earnSheets - 1); }
    Q_INVOKABLE void selectAdFreeOption(const QString &id);
    // A new sheet starts on its default choice.
    Q_INVOKABLE void resetAdFreeSheet(const QString &source);
    Q_INVOKABLE void buyAdFree(const QString &source);
    Q_INVOKABLE QString insufficientMessage(int balance, int price) const;
    // The countdown and the remaining time move with the clock: the views ask for a fresh look now and then.
    // The page's clock: the day's cards are read again only when time has changed what they show (a new day, the
    // next reward's countdown), so a page at rest is not rebuilt every tick.
    Q_INVOKABLE void tick();
    // The ad-free time left has moved on: only the banner and the ad-free sheet read it again.
    Q_INVOKABLE void adFreeTick() { emit adFreeTimeChanged(); }
    // A popup shown for a C++ caller closed with `result`.
    Q_INVOKABLE void popupClosed(int token, bool result);
    // The coin reward popup's spark dots at phase t: [{x, y, r, opacity}] around the centre of w × h.
    Q_INVOKABLE static QVariantList sparkDots(double t, double w, double h);
    // The check-in dialog's week ({stops, lineSlots}) with today claimed, and its streak line.
    Q_INVOKABLE static QVariantMap calendarFor(int streakDay, const QVariantList &rewards);
    Q_INVOKABLE static QString streakLine(int streakDay);

    // Asks the views to show a popup and completes with its answer.
    QCoro::Task<bool> present(QString kind, QVariantMap arguments);
    int lastToken() const { return m_nextToken; }
    // Makes sure a view listens for popupRequested (false when there is no window to show it in).
    std::function<bool()> attachPresenter;

signals:
    // The banner's and the ad-free sheet's values: with every change of the wallet, and on their own clock.
    void adFreeTimeChanged();
    void changed();
    void transactionsChanged();
    // A refresh asked for by pulling the page has ended (it never fails).
    void refreshed();
    // A snack-bar message.
    void message(const QString &text, bool success);
    // The views show the popup named `kind` ("checkIn", "reward", "loginNudge", "adFree", "earn",
    // "insufficient") and call popupClosed(token, result) when it goes.
    void popupRequested(int token, const QString &kind, const QVariantMap &arguments);
    void popupFinished(int token, bool result);
    void adFreeBought(const QString &text);
    void adFreeFailed();

private:
    WalletView();
    QCoro::Task<> runClaim();
    QCoro::Task<> runOpenBonus();
    QCoro::Task<> runWatchAd();
    QCoro::Task<> runBuy(QString source);
    void ensureTransactions() const;

    mutable std::unique_ptr<QueryWatcher<QList<CoinTransactionLocal>>> m_transactions;
    QHash<QString, QString> m_novelTitles;
    // What the page's time-dependent cards showed at the last tick.
    QVariantList m_shownByTime;
    bool m_claimBusy = false;
    bool m_adBusy = false;
    int m_earnSheets = 0;
    bool m_buyBusy = false;
    QString m_selectedId;
    QString m_source;
    bool m_shortageLogged = false;
    int m_nextToken = 0;
};
