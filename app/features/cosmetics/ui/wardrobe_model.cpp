/*
 * Combines the loaded catalogue, the profile and the trials into the lists, labels and button
 * states of the wardrobe page. `tryOn` changes only local trial state, while `act` checks it and
 * starts `wear`, which sends it to the profile. Most getters work on the current tab through
 * `tabTrial` and `worn`, so switching tabs changes their answers without losing the other tab's
 * trial. `fetch` and `wear` are coroutines that can outlast the page, so both check a guarded
 * pointer after waiting. Nearly all properties are computed when read, and one `changed` signal
 * refreshes them together.
 */
#include "wardrobe_model.h"

#include "core/analytics/analytics_service.h"
#include "features/auth/domain/account_state.h"
#include "features/community/profile/profile_notifier.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/painting/frame_painter.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/wardrobe.h"
#include "l10n/localizations.h"

#include <cmath>

int wardrobeGridColumns(double width, int maxColumns)
{
    // The added 8 stands for the gap that the last column lacks. A width of 360 gives 368 / 112 =
    // 3.29, rounded up to 4 columns; a width of 1000 gives 9, cut to 6 when that is the limit. A
    // limit below 3 is raised to 3.
    const int columns = int(std::ceil((width + 8) / 112));
    return std::max(3, std::min(columns, std::max(3, maxColumns)));
}

double wardrobeCellWidth(double width, int columns)
{
    // Four columns in 360 leave 360 - 24 = 336, so 84 each. Zero columns give 0 instead of a
    // division by zero.
    return columns > 0 ? (width - (columns - 1) * 8.0) / columns : 0;
}

bool wardrobeCanDraw(const QString &id, const CosmeticIds &ids)
{
    if (id.startsWith(QLatin1String("frame_")))
        return CosmeticFramePainter::knows(id);
    return ids.isAvatar(id);
}

WardrobeModel::WardrobeModel(QObject *parent) : QObject(parent)
{
    // The names and the status line are made when read.
    connect(&CurrentLocalizations::instance(), &CurrentLocalizations::languageChanged, this, &WardrobeModel::changed);
    m_load = []() -> QCoro::Task<CosmeticsCatalog> {
        auto asking = CosmeticsRepository::instance().catalog();
        CosmeticsCatalog catalog = co_await asking;
        co_return catalog;
    };
    m_wear = [](std::optional<QString> avatar, std::optional<QString> frame) -> QCoro::Task<> {
        ProfileNotifier *profile = ProfileNotifier::installed();
        // Throwing makes a missing profile end like a failed request, in the catch of `wear`, so
        // the page gets its failure message.
        if (!profile)
            throw std::runtime_error("no profile");
        auto wearing = profile->wear(avatar, frame);
        co_await wearing;
    };
    m_profile = []() -> std::optional<Profile> {
        ProfileNotifier *profile = ProfileNotifier::installed();
        return profile ? profile->value() : std::nullopt;
    };
    m_guest = [] {
        const AppAuthState state = AccountStateSource::instance().current();
        // An account that is not loaded yet counts as a guest, so wearing asks for sign-in until
        // the account is known.
        return !state.loaded || state.isGuest;
    };
    connect(&CommunityProfileSource::instance(), &CommunityProfileSource::changed, this, &WardrobeModel::changed);
    connect(&CosmeticsClocks::instance().nameEffectLevel(), &NameEffectGovernor::levelChanged, this, &WardrobeModel::changed);
    // Another account sees its own catalogue.
    connect(&AccountStateSource::instance(), &AccountStateSource::changed, this, [this] {
        // Changes that keep the same user leave the catalogue and its state alone.
        if (AccountStateSource::instance().current().userId != m_loadedFor)
            reload();
    });
    AnalyticsService::instance().logEvent(QStringLiteral("wardrobe_open"));
    // Queued, so the first load starts from the event loop after construction. Loaders and readers
    // set right after the constructor are therefore already in use.
    QMetaObject::invokeMethod(this, [this] { reload(); }, Qt::QueuedConnection);
}

WardrobeModel::~WardrobeModel() = default;

const CosmeticIds &WardrobeModel::ids() const
{
    // `m_ids` is borrowed, not owned: whoever sets it must keep it alive as long as the model uses
    // it.
    return m_ids ? *m_ids : cosmeticIds();
}

std::optional<Profile> WardrobeModel::profile() const
{
    return m_profile ? m_profile() : std::nullopt;
}

bool WardrobeModel::guest() const
{
    return m_guest ? m_guest() : true;
}

QString WardrobeModel::nickname() const
{
    const auto p = profile();
    return p ? p->nickname : QString();
}

QString WardrobeModel::userEmoji() const
{
    const auto p = profile();
    return p && !p->avatarEmoji.isEmpty() ? p->avatarEmoji : QStringLiteral("🐵");
}

QString WardrobeModel::userId() const
{
    const auto p = profile();
    return p ? p->userId : QString();
}

QString WardrobeModel::shownOf(bool avatars) const
{
    const auto p = profile();
    if (!p)
        return {};
    return (avatars ? p->shownAvatar : p->shownFrame).value_or(QString());
}

QString WardrobeModel::previewFrame() const
{
    // No trial falls back to the worn frame, but a trial of the empty id previews no frame. The
    // two previews ignore the tab, so trials of a frame and an avatar show together.
    return m_tryFrame ? *m_tryFrame : shownOf(false);
}

QString WardrobeModel::previewAvatar() const
{
    return m_tryAvatar ? *m_tryAvatar : shownOf(true);
}

QString WardrobeModel::highlighted() const
{
    const auto trial = tabTrial();
    return trial ? *trial : worn();
}

QString WardrobeModel::nameOf(const QString &id) const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    return id.isEmpty() ? l10n.text(L10n::wardrobeNone) : cosmeticName(l10n, id, ids());
}

void WardrobeModel::setAvatarTab(bool avatars)
{
    if (m_avatarTab == avatars)
        return;
    m_avatarTab = avatars;
    emit changed();
}

QString WardrobeModel::status() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    if (const auto trial = tabTrial())
        return l10n.text(L10n::wardrobeStatusTrying, nameOf(*trial));
    const QString shown = worn();
    if (shown.isEmpty())
        return l10n.text(L10n::wardrobeStatusPlain);
    return l10n.text(L10n::wardrobeStatusWearing, cosmeticName(l10n, shown, ids()));
}

QVariantMap WardrobeModel::tile(const QString &id) const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    QString caption;
    // A real avatar gets an empty caption; its name still goes out under `name`.
    if (id.isEmpty())
        caption = l10n.text(L10n::wardrobeNone);
    else if (!m_avatarTab)
        caption = cosmeticFrameName(l10n, id);
    // With a trial, `selected` marks the tried tile and `wearing` stays on the worn one. When
    // nothing is worn, `worn` is empty and both marks fall on the empty tile.
    const QString hl = highlighted();
    return {{QStringLiteral("id"), id},
            {QStringLiteral("caption"), caption},
            {QStringLiteral("name"), nameOf(id)},
            {QStringLiteral("wearing"), id == worn()},
            {QStringLiteral("selected"), id == hl},
            {QStringLiteral("emoji"), id.isEmpty() || !m_avatarTab ? QString() : ids().emoji.values.value(id)}};
}

QVariantList WardrobeModel::yours() const
{
    QVariantList out;
    if (!m_catalog)
        return out;
    // The empty id comes first as the choice of wearing nothing, even when the catalogue has no
    // drawable item of this kind.
    out.append(tile(QString()));
    const CosmeticKind kind = m_avatarTab ? CosmeticKind::avatar : CosmeticKind::frame;
    for (const CosmeticItem &item : m_catalog->items()) {
        if (item.kind == kind && wardrobeCanDraw(item.id, ids()))
            out.append(tile(item.id));
    }
    return out;
}

QVariantList WardrobeModel::sets() const
{
    QVariantList out;
    if (!m_catalog || !m_avatarTab)
        return out;
    const AppLocalizations &l10n = AppLocalizations::of();
    for (const AvatarSet &set : m_catalog->sets()) {
        QVariantList tiles;
        for (const QString &id : set.itemIds) {
            // Only ids in the catalogue become tiles, while the caption counts the whole set: a
            // set of 6 with 4 in the catalogue shows 4 tiles and passes 6 to the text.
            if ((*m_catalog)[id])
                tiles.append(tile(id));
        }
        if (tiles.isEmpty())
            continue;
        out.append(QVariantMap{{QStringLiteral("title"), cosmeticSetName(l10n, set.id)},
                               {QStringLiteral("caption"), l10n.text(L10n::wardrobeSetCaption, qint64(set.itemIds.size()))},
                               {QStringLiteral("tiles"), tiles}});
    }
    return out;
}

bool WardrobeModel::actionShown() const
{
    const auto trial = tabTrial();
    if (!trial)
        return false;
    // An id the catalogue does not hold offers nothing to do.
    return trial->isEmpty() || (m_catalog && (*m_catalog)[*trial]);
}

QString WardrobeModel::actionTitle() const
{
    const auto trial = tabTrial();
    return trial ? nameOf(*trial) : QString();
}

bool WardrobeModel::actionSignsIn() const
{
    const auto trial = tabTrial();
    // Taking something off never leads to sign-in; for a guest that button is disabled by
    // `actionEnabled` instead.
    return trial && !trial->isEmpty() && guest();
}

QString WardrobeModel::actionSubtitle() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    if (actionSignsIn())
        return l10n.text(L10n::wardrobeSignIn);
    return m_avatarTab ? l10n.text(L10n::wardrobeKindAvatar) : l10n.text(L10n::wardrobeKindFrame);
}

QString WardrobeModel::actionLabel() const
{
    const AppLocalizations &l10n = AppLocalizations::of();
    if (actionSignsIn())
        return l10n.text(L10n::wardrobeSignInAction);
    const auto trial = tabTrial();
    return trial && trial->isEmpty() ? l10n.text(L10n::wardrobeTakeOff) : l10n.text(L10n::wardrobeWear);
}

bool WardrobeModel::actionEnabled() const
{
    if (m_busy)
        return false;
    const auto trial = tabTrial();
    return !(trial && trial->isEmpty() && guest());
}

void WardrobeModel::reload()
{
    auto loading = fetch();
    Q_UNUSED(loading);
}

QCoro::Task<> WardrobeModel::fetch()
{
    QPointer<WardrobeModel> self(this);
    // Each load takes a number and only the latest may store its answer. If load 1 answers after
    // load 2 has started, 1 no longer equals `m_fetches` and its catalogue is dropped.
    const quint64 fetchNo = ++m_fetches;
    // Set before the wait, so an account change during the load is compared with the user this
    // load is for.
    m_loadedFor = AccountStateSource::instance().current().userId;
    // Dropped at once, so the previous account's items are not listed while the next catalogue
    // loads.
    m_catalog.reset();
    m_state = QStringLiteral("loading");
    emit changed();
    std::optional<CosmeticsCatalog> catalog;
    try {
        // The copy keeps the loader's captures alive in the coroutine even if the loader is
        // replaced during the wait.
        CatalogLoader load = m_load;
        auto asking = load();
        CosmeticsCatalog answer = co_await asking;
        catalog = std::move(answer);
    } catch (...) {
    }
    // The pointer is tested first, because reading `m_fetches` needs a living model.
    if (!self || fetchNo != m_fetches)
        co_return;
    m_catalog = std::move(catalog);
    m_state = m_catalog ? QStringLiteral("data") : QStringLiteral("error");
    emit changed();
}

void WardrobeModel::tryOn(const QString &id)
{
    const QString current = worn();
    std::optional<QString> trial;
    // Tapping what is already worn clears the trial, so the action bar goes away. With nothing
    // worn, tapping the empty tile does the same.
    if (id != current)
        trial = id;
    emit haptic(QStringLiteral("selection"));
    (m_avatarTab ? m_tryAvatar : m_tryFrame) = trial;
    emit changed();
    if (trial && !trial->isEmpty())
        AnalyticsService::instance().logEvent(QStringLiteral("cosmetic_preview"), {{QStringLiteral("id"), *trial}});
}

void WardrobeModel::stopTrying()
{
    m_tryFrame.reset();
    m_tryAvatar.reset();
    emit changed();
}

void WardrobeModel::act()
{
    const auto trial = tabTrial();
    if (!trial || !actionShown())
        return;
    if (actionSignsIn()) {
        emit signInRequested();
        return;
    }
    // Repeats the rule of `actionEnabled`, so a call that does not come from the button cannot
    // send a guest's request either.
    if (trial->isEmpty() && guest())
        return;
    auto wearing = wear(*trial);
    Q_UNUSED(wearing);
}

QCoro::Task<> WardrobeModel::wear(QString id)
{
    // A second request is dropped, not queued. No wait lies between this test and setting
    // `m_busy`, so two calls on the model's thread cannot both pass.
    if (m_busy)
        co_return;
    QPointer<WardrobeModel> self(this);
    m_busy = true;
    emit changed();
    // The slot is the tab's at the start of the request.
    const bool avatars = m_avatarTab;
    bool ok = true;
    try {
        Wearer wearer = m_wear;
        // Only the tab's slot carries a value. An empty optional for the other slot differs from
        // an empty id, which stands for wearing none.
        auto wearing = avatars ? wearer(id, std::nullopt) : wearer(std::nullopt, id);
        co_await wearing;
    } catch (...) {
        ok = false;
    }
    if (ok) {
        // Logged before the check below, so a wear that succeeds after the page closed still
        // counts. It uses only locals, since the model may be gone.
        AnalyticsService::instance().logEvent(QStringLiteral("cosmetic_equip"),
                                              {{QStringLiteral("id"), id.isEmpty() ? QStringLiteral("none") : id},
                                               {QStringLiteral("kind"), avatars ? QStringLiteral("avatar") : QStringLiteral("frame")}});
    }
    if (!self || !m_shown)
        co_return;
    if (ok) {
        emit haptic(QStringLiteral("light"));
        // With both trials cleared, the previews fall back to what the profile shows. A failure
        // keeps them, so the reader can press again.
        m_tryFrame.reset();
        m_tryAvatar.reset();
    } else {
        emit wearFailed(AppLocalizations::of().text(L10n::wardrobeWearFailed));
    }
    m_busy = false;
    emit changed();
}
