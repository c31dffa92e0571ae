/*
 * Decides from an update offer, the account state and two dismissal flags which shelf banners
 * show. The getters work the answer out on demand, and the setters and dismissals announce changes
 * through one shared signal. create() joins the object to the account source, while the offer and
 * its actions are handed in from outside.
 */
#include "features/library/presentation/providers/library_banners.h"

#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"

#include "shared/navigation/navigation_requests.h"
#include <QUrl>

LibraryBanners &LibraryBanners::instance()
{
    return AppScope::instance().get<LibraryBanners>();
}

std::unique_ptr<LibraryBanners> LibraryBanners::create(AppScope &scope)
{
    auto banners = std::make_unique<LibraryBanners>();
    AccountStateSource &account = scope.get<AccountStateSource>();
    // The state in force is taken by hand first, since the connection below reports only later
    // changes.
    banners->setAccountState(account.current());
    connect(&account, &AccountStateSource::changed, banners.get(),
            [self = banners.get()](const AppAuthState &, const AppAuthState &next) { self->setAccountState(next); });
    return banners;
}

LibraryBanners::LibraryBanners()
{
    // Default action: an address with another scheme, such as "file:", is dropped silently.
    m_actions.openStore = [](const QString &address) {
        const QUrl url(address);
        if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
            openOutside(url);
    };
}

void LibraryBanners::setUpdateOffer(std::optional<OptionalUpdateOffer> offer)
{
    m_offer = std::move(offer);
    emit changed();
}

void LibraryBanners::setAccountState(const AppAuthState &state)
{
    // An account not loaded yet counts as a guest, matching the initial m_guest, so a first
    // unloaded state emits nothing.
    const bool guest = !state.loaded || state.isGuest;
    if (guest == m_guest)
        return;
    m_guest = guest;
    emit changed();
}

bool LibraryBanners::showUpdate() const
{
    return m_offer && m_offer->style != QLatin1String("popup") && !m_updateDismissed;
}

QString LibraryBanners::updateLabel() const
{
    if (!m_offer)
        return {};
    // With label "Update" and version "2.1" the text is "Update · v2.1"; without a version it is
    // just "Update".
    if (m_offer->latestVersion.isEmpty())
        return m_offer->bannerLabel;
    return m_offer->bannerLabel + QStringLiteral(" · v") + m_offer->latestVersion;
}

void LibraryBanners::openUpdate()
{
    if (!m_offer)
        return;
    // The reminder is recorded before the store opens. The banner stays up, because only
    // dismissUpdate() sets its flag.
    if (m_actions.recordRemindLater)
        m_actions.recordRemindLater();
    if (m_actions.openStore)
        m_actions.openStore(m_offer->storeUrl);
}

void LibraryBanners::dismissUpdate()
{
    if (m_updateDismissed)
        return;
    m_updateDismissed = true;
    emit changed();
}

void LibraryBanners::dismissGuestSync()
{
    if (m_guestDismissed)
        return;
    m_guestDismissed = true;
    emit changed();
}
