#include "core/router/app_router.h"

#include "core/logging/log.h"
#include "core/router/onboarding_status.h"
#include "core/router/redirect.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"

#include <QUrl>
#include <utility>

namespace {

QString pageKindName(PageKind kind)
{
    switch (kind) {
    case PageKind::plain: return QStringLiteral("plain");
    case PageKind::framed760: return QStringLiteral("framed760");
    case PageKind::framed: return QStringLiteral("framed");
    case PageKind::coverZoom: return QStringLiteral("coverZoom");
    case PageKind::librarySearch: return QStringLiteral("librarySearch");
    case PageKind::named: return QStringLiteral("named");
    }
    return QStringLiteral("plain");
}

QVariantMap toVariantMap(const QMap<QString, QString> &map)
{
    QVariantMap out;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

AppRouter &AppRouter::instance()
{
    return AppScope::instance().get<AppRouter>();
}

AppRouter::AppRouter()
{
    Entry shell;
    shell.key = QStringLiteral("shell");
    shell.kind = QStringLiteral("shell");
    m_root.append(shell);
}

AppRouter::~AppRouter() = default;

const QList<AppRouter::Entry> &AppRouter::stack(int index) const
{
    return index == kRootStack ? m_root : m_branches[index];
}

bool AppRouter::shellShown() const
{
    return !m_root.isEmpty() && m_root.first().kind == QLatin1String("shell");
}

QString AppRouter::location() const
{
    if (m_root.isEmpty())
        return QStringLiteral("/");
    if (m_root.size() == 1 && shellShown()) {
        const QList<Entry> &branch = m_branches[m_currentBranch];
        return branch.isEmpty() ? RouteTable::branchRoot(m_currentBranch) : branch.last().location;
    }
    return m_root.last().location;
}

QString AppRouter::path() const
{
    const QUrl url(location(), QUrl::TolerantMode);
    return url.path().isEmpty() ? QStringLiteral("/") : url.path();
}

void AppRouter::followOnboarding()
{
    connect(&OnboardingStatus::instance(), &OnboardingStatus::changed, this, &AppRouter::onboardingChanged,
            Qt::UniqueConnection);
}

void AppRouter::onboardingChanged()
{
    refresh();
    if (!m_held || !OnboardingStatus::instance().onboarded())
        return;
    const Held held = *std::exchange(m_held, std::nullopt);
    logLine(QStringLiteral("Router"), QStringLiteral("onboarding done: opening what waited for it"));
    navigate(held.location, held.extra, held.mode);
}

void AppRouter::holdDuringOnboarding(const QString &location, const QVariant &extra, Mode mode)
{
    const OnboardingStatus &onboarding = OnboardingStatus::instance();
    if (onboarding.isLoading() || onboarding.onboarded())
        return;
    const RedirectResult r = globalRedirect({m_decision, false, false}, location);
    if (r.handOff || r.location != QStringLiteral("/onboarding"))
        return;
    const QUrl url(location, QUrl::TolerantMode);
    if (url.path().isEmpty() || url.path() == QLatin1String("/"))
        return;
    m_held = Held{location, extra, mode};
}

void AppRouter::refresh()
{
    const OnboardingStatus &onboarding = OnboardingStatus::instance();
    const RedirectResult r =
        globalRedirect({m_decision, onboarding.isLoading(), onboarding.onboarded()}, location());
    if (r.location && *r.location != location())
        go(*r.location);
}

AppRouter::Resolution AppRouter::resolve(QString location, int redirects)
{
    const OnboardingStatus &onboarding = OnboardingStatus::instance();
    for (;;) {
        const RedirectResult r =
            globalRedirect({m_decision, onboarding.isLoading(), onboarding.onboarded()}, location);
        if (r.handOff && m_foreign) {
            // Not waited for: the link handling owns its own failures.
            m_foreign(location);
        }
        std::optional<QString> next = r.location;
        std::optional<RouteMatch> match;
        if (!next) {
            match = RouteTable::match(location);
            if (match && !match->route->redirectTo.isEmpty())
                next = match->route->redirectTo;
        }
        if (!next)
            return {location, match, false};
        if (++redirects > kRedirectLimit) {
            logLine(QStringLiteral("Router"), QStringLiteral("redirect loop at ") + location);
            return {location, std::nullopt, true};
        }
        location = *next;
    }
}

void AppRouter::go(const QString &location, const QVariant &extra)
{
    navigate(location, extra, Mode::go);
}

void AppRouter::push(const QString &location, const QVariant &extra)
{
    navigate(location, extra, Mode::push);
}

void AppRouter::pushOnRoot(const QString &location, const QVariant &extra)
{
    navigate(location, extra, Mode::pushOnRoot);
}

void AppRouter::navigate(const QString &location, const QVariant &extra, Mode mode)
{
    holdDuringOnboarding(location, extra, mode);
    const Resolution resolution = resolve(location);
    if (resolution.match && resolution.match->route->asyncBookRedirect && m_bookRedirect) {
        navigateAfterBookRedirect(resolution, extra, mode);
        return;
    }
    apply(resolution, extra, mode);
}

QCoro::Task<> AppRouter::navigateAfterBookRedirect(Resolution resolution, QVariant extra, Mode mode)
{
    const OwnerGuard self(this);
    std::optional<QString> redirected;
    try {
        auto lookup = m_bookRedirect(resolution.match->params.value(QStringLiteral("key")), resolution.location);
        redirected = co_await lookup;
    } catch (...) {
        logLine(QStringLiteral("Router"),
                QStringLiteral("book redirect failed: ") + describeException(std::current_exception()));
    }
    if (!self)
        co_return;
    if (redirected) {
        Resolution next = resolve(*redirected, 1);
        apply(next, extra, mode);
        co_return;
    }
    apply(resolution, extra, mode);
}

AppRouter::Entry AppRouter::makeEntry(const RouteMatch &match, const QVariant &extra)
{
    Entry e;
    e.key = QStringLiteral("page-") + QString::number(m_nextKey++);
    e.kind = QStringLiteral("page");
    e.location = match.location;
    e.match = match;
    e.extra = extra;
    return e;
}

void AppRouter::apply(const Resolution &resolution, const QVariant &extra, Mode mode)
{
    if (!resolution.match) {
        Entry e;
        e.key = QStringLiteral("page-") + QString::number(m_nextKey++);
        e.kind = resolution.loop ? QStringLiteral("redirectLoop") : QStringLiteral("notFound");
        e.location = resolution.location;
        if (mode == Mode::go)
            resetStack(kRootStack, {e});
        else
            pushEntry(kRootStack, e);
        notifyLocation();
        return;
    }
    const RouteMatch &match = *resolution.match;
    const int branch = match.route->branch;
    if (branch < 0 || mode == Mode::pushOnRoot) {
        if (mode == Mode::go)
            resetStack(kRootStack, {makeEntry(match, extra)});
        else
            pushEntry(kRootStack, makeEntry(match, extra));
        notifyLocation();
        return;
    }
    if (mode == Mode::go) {
        QList<Entry> entries;
        const QList<RouteMatch> chain = RouteTable::chain(match);
        for (int i = 0; i < chain.size(); ++i)
            entries.append(makeEntry(chain[i], i + 1 == chain.size() ? extra : QVariant()));
        if (!(m_root.size() == 1 && shellShown())) {
            Entry shell;
            shell.key = QStringLiteral("shell");
            shell.kind = QStringLiteral("shell");
            resetStack(kRootStack, {shell});
        }
        resetStack(branch, entries);
        setCurrentBranch(branch);
        notifyLocation();
        return;
    }
    // A push inside the shell lands over the page shown, on the current branch, whichever branch the location
    // belongs to: the shell keeps the tab it shows, and Back (or the page's own close) returns to the page it
    // was opened from, not to the root of the location's own tab. Above other pages it lands on the root stack.
    if (m_root.size() == 1 && shellShown()) {
        ensureBranch(m_currentBranch);
        pushEntry(m_currentBranch, makeEntry(match, extra));
    } else {
        pushEntry(kRootStack, makeEntry(match, extra));
    }
    notifyLocation();
}

void AppRouter::pushPage(const QString &screen, const QVariant &extra)
{
    const RouteDef *page = RouteTable::plainPage(screen);
    if (!page) {
        logLine(QStringLiteral("Router"), QStringLiteral("no plain page ") + screen);
        return;
    }
    RouteMatch match;
    match.route = page;
    Entry e = makeEntry(match, extra);
    e.location = location(); // the page it was opened from keeps the location
    if (m_root.size() == 1 && shellShown()) {
        ensureBranch(m_currentBranch);
        pushEntry(m_currentBranch, e);
    } else {
        pushEntry(kRootStack, e);
    }
    notifyLocation();
}

void AppRouter::pop()
{
    if (canPop() && m_popGuard && !m_popGuard(path()))
        return;
    if (m_root.size() > 1) {
        m_root.removeLast();
        emit popped(kRootStack);
    } else if (shellShown() && m_branches[m_currentBranch].size() > 1) {
        m_branches[m_currentBranch].removeLast();
        emit popped(m_currentBranch);
    } else {
        return;
    }
    notifyLocation();
}

void AppRouter::popToFirst()
{
    if (m_root.size() <= 1)
        return;
    while (m_root.size() > 1) {
        m_root.removeLast();
        emit popped(kRootStack);
    }
    notifyLocation();
}

void AppRouter::popOrGoHome()
{
    if (canPop())
        pop();
    else
        go(QStringLiteral("/"));
}

bool AppRouter::canPop() const
{
    return m_root.size() > 1 || (shellShown() && m_branches[m_currentBranch].size() > 1);
}

bool AppRouter::branchCanPop(int branch) const
{
    return branch >= 0 && branch < 10 && m_branches[branch].size() > 1;
}

void AppRouter::selectBranch(int branch)
{
    if (branch < 0 || branch >= 10)
        return;
    if (branch == m_currentBranch && !m_branches[branch].isEmpty()) {
        if (m_branches[branch].size() > 1) {
            QList<Entry> first{m_branches[branch].first()};
            resetStack(branch, first);
        }
    } else {
        ensureBranch(branch);
        setCurrentBranch(branch);
    }
    notifyLocation();
}

void AppRouter::ensureBranch(int branch)
{
    if (!m_branches[branch].isEmpty())
        return;
    const std::optional<RouteMatch> root = RouteTable::match(RouteTable::branchRoot(branch));
    if (root)
        resetStack(branch, {makeEntry(*root, {})});
}

void AppRouter::setCurrentBranch(int branch)
{
    if (branch == m_currentBranch)
        return;
    m_currentBranch = branch;
    emit currentBranchChanged();
}

void AppRouter::resetStack(int index, QList<Entry> entries)
{
    (index == kRootStack ? m_root : m_branches[index]) = std::move(entries);
    emit stackReset(index);
}

void AppRouter::pushEntry(int index, Entry entry)
{
    QList<Entry> &target = index == kRootStack ? m_root : m_branches[index];
    target.append(entry);
    emit pushed(index, toVariant(entry));
}

void AppRouter::notifyLocation()
{
    const QString now = location();
    if (now == m_lastLocation)
        return;
    m_lastLocation = now;
    emit locationChanged();
}

QVariantList AppRouter::entries(int index) const
{
    QVariantList out;
    if (index != kRootStack && (index < 0 || index >= 10))
        return out;
    for (const Entry &e : stack(index))
        out.append(toVariant(e));
    return out;
}

QVariantMap AppRouter::toVariant(const Entry &e) const
{
    QVariantMap m;
    m[QStringLiteral("pageKey")] = e.key;
    m[QStringLiteral("kind")] = e.kind;
    m[QStringLiteral("location")] = e.location;
    m[QStringLiteral("extra")] = e.extra;
    if (!e.match)
        return m;
    const RouteDef &route = *e.match->route;
    m[QStringLiteral("path")] = e.match->path;
    m[QStringLiteral("pattern")] = route.pattern;
    m[QStringLiteral("screen")] = route.screen;
    m[QStringLiteral("pageKind")] = pageKindName(route.page);
    const bool framed = route.page == PageKind::framed || route.page == PageKind::framed760 || route.framedNamed;
    m[QStringLiteral("framed")] = framed;
    m[QStringLiteral("maxWidth")] = route.page == PageKind::framed ? 0 : (framed ? 760 : 0);
    m[QStringLiteral("pageName")] = route.pageName;
    if (!route.pageKey.isEmpty())
        m[QStringLiteral("pageKey")] = route.pageKey;
    m[QStringLiteral("params")] = toVariantMap(e.match->params);
    m[QStringLiteral("query")] = toVariantMap(e.match->query);
    m[QStringLiteral("args")] = RouteTable::screenArguments(*e.match, e.extra);
    return m;
}
