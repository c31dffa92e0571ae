#pragma once

#include "core/app_update/app_update_decision.h"
#include "core/router/route_table.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariant>
#include <functional>
#include <optional>

// The application's one router: resolves locations through the route table, runs the global redirect before
// every navigation and whenever the onboarding row changes, and keeps the page stacks: the root stack (the
// tab shell and the pages above it) and one stack per tab branch, built the first time the branch is shown.
// Views mirror the stacks (a StackView each) from the signals below.
class AppRouter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY currentBranchChanged)
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(QString path READ path NOTIFY locationChanged)
public:
    static constexpr int kRootStack = -1;
    static constexpr int kRedirectLimit = 5;

    static AppRouter &instance();
    AppRouter();
    ~AppRouter() override;

    int currentBranch() const { return m_currentBranch; }
    // The location of the page on top (of the root stack, or of the current branch under the shell).
    QString location() const;
    QString path() const;

    // Replaces the location: a branch location shows the shell with that branch's stack made of the location
    // and the routes below it; any other location becomes the only page.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    // Adds a page on top of the page shown: inside the shell onto the current branch, whichever branch the
    // location belongs to (the tab stays, and popping returns to the page it was opened from), else onto the
    // root stack.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    // Adds a page on the root stack, over the shell and whatever branch it shows, covering the tab chrome;
    // closing it returns to the very page it was opened from (a browser or settings page opened from a novel
    // page).
    Q_INVOKABLE void pushOnRoot(const QString &location, const QVariant &extra = {});
    // Adds a page that has no location of its own (RouteTable::plainPage) onto the nearest stack: the current
    // branch while the shell shows, else the root stack. Back pops it like any page.
    Q_INVOKABLE void pushPage(const QString &screen, const QVariant &extra = {});
    Q_INVOKABLE void pop();
    Q_INVOKABLE bool canPop() const;
    // A reader's way out: the page below when there is one, else the library (a reader opened by a link or
    // reopened at launch may be the only page).
    Q_INVOKABLE void popOrGoHome();
    // Pops the root stack down to its first route (the shell, when it is shown), one page at a time.
    Q_INVOKABLE void popToFirst();
    // Shows a branch; the current branch goes back to its first page.
    Q_INVOKABLE void selectBranch(int branch);
    Q_INVOKABLE bool branchCanPop(int branch) const;
    // The entries of a stack, bottom first (-1: the root stack). An entry is a map: pageKey, location, path,
    // pattern, screen, kind ("shell", "page", "notFound", "redirectLoop"), pageKind, framed, maxWidth,
    // pageName, params, query, args, extra.
    Q_INVOKABLE QVariantList entries(int stack) const;
    Q_INVOKABLE bool shellShown() const;

    // The decision in force at start-up; only a forced update changes where the router goes.
    void setUpdateDecision(AppUpdateDecision decision) { m_decision = std::move(decision); }
    const AppUpdateDecision &updateDecision() const { return m_decision; }
    // Receives every foreign link (a scheme other than http and https) the redirect hands over.
    void setForeignLinkHandler(std::function<void(const QString &)> handler) { m_foreign = std::move(handler); }
    // The book route's own redirect (an audiobook opens its player); none means no redirect.
    using BookRedirect = std::function<QCoro::Task<std::optional<QString>>(QString bookKey, QString location)>;
    void setBookRedirect(BookRedirect redirect) { m_bookRedirect = std::move(redirect); }
    // Asked with the top page's path before every pop; false keeps the page (a job it runs must not be left).
    void setPopGuard(std::function<bool(const QString &path)> guard) { m_popGuard = std::move(guard); }
    // Follows the onboarding status: every change re-runs the redirect for the current location.
    void followOnboarding();
    // Re-runs the global redirect for the current location.
    void refresh();

    struct Entry {
        QString key;
        QString kind; // shell, page, notFound, redirectLoop
        QString location;
        std::optional<RouteMatch> match;
        QVariant extra;
    };
    const QList<Entry> &stack(int index) const;

signals:
    void pushed(int stack, const QVariantMap &entry);
    void popped(int stack);
    // A stack was replaced as a whole (read it with entries()).
    void stackReset(int stack);
    void currentBranchChanged();
    void locationChanged();

private:
    enum class Mode { go, push, pushOnRoot };
    struct Resolution {
        QString location;
        std::optional<RouteMatch> match;
        bool loop = false;
    };
    Resolution resolve(QString location, int redirects = 0);
    void navigate(const QString &location, const QVariant &extra, Mode mode);
    QCoro::Task<> navigateAfterBookRedirect(Resolution resolution, QVariant extra, Mode mode);
    void apply(const Resolution &resolution, const QVariant &extra, Mode mode);
    Entry makeEntry(const RouteMatch &match, const QVariant &extra);
    QVariantMap toVariant(const Entry &entry) const;
    void setCurrentBranch(int branch);
    void ensureBranch(int branch);
    void resetStack(int index, QList<Entry> entries);
    void pushEntry(int index, Entry entry);
    void notifyLocation();
    // A location asked for while the first run's onboarding holds every other page back (a link handed over, a
    // file's page) is kept, the latest one, and opened once the onboarding ends.
    void holdDuringOnboarding(const QString &location, const QVariant &extra, Mode mode);
    void onboardingChanged();

    QList<Entry> m_root;
    QList<Entry> m_branches[10];
    int m_currentBranch = 0;
    quint64 m_nextKey = 1;
    QString m_lastLocation;
    AppUpdateDecision m_decision = NoUpdate{};
    std::function<void(const QString &)> m_foreign;
    BookRedirect m_bookRedirect;
    std::function<bool(const QString &)> m_popGuard;
    struct Held {
        QString location;
        QVariant extra;
        Mode mode;
    };
    std::optional<Held> m_held;
};
