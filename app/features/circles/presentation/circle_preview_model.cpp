/*
 * Shows a circle from outside, reached by id or by invite code, and lets the user join it or
 * withdraw a request. Setting either key starts a fetch under a new generation number, and an
 * answer counts only while its number is the newest. view() then flattens the stored preview into
 * a map for the page. Joining and cancelling share m_busy, so one excludes the other, and both
 * reload the preview on success to pick up the new status.
 */
#include "features/circles/presentation/circle_view_models.h"
#include "features/circles/presentation/circle_view_support.h"
#include "features/lamps/data/lamps_prefs.h"
#include "features/lamps/text/lamp_chars.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "core/state/owner_guard.h"
#include "features/circles/presentation/providers/circles_providers.h"
#include "features/community/moderation/blocked_users.h"
#include "l10n/gen/keys/circles.h"
#include "l10n/gen/keys/common.h"
#include "l10n/gen/keys/feedback.h"
#include "l10n/localizations.h"
#include "shared/components/app_notices.h"

#include "core/config/preference_store.h"

#include <QLocale>
#include <algorithm>

using namespace CircleView;

// ---- preview

CirclePreviewModel::CirclePreviewModel(QObject *parent) : QObject(parent)
{
    // view() depends on both sources: the user's own circles supply the count, and availability
    // affects signedIn().
    connect(&m_mine, &MyCirclesModel::changed, this, &CirclePreviewModel::changed);
    connect(&Circles::instance(), &Circles::availabilityChanged, this, &CirclePreviewModel::changed);
}

void CirclePreviewModel::setCircleId(const QString &id)
{
    if (id == m_circleId)
        return;
    m_circleId = id;
    reload();
}

void CirclePreviewModel::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    reload();
}

bool CirclePreviewModel::signedIn() const
{
    return Circles::instance().signedIn();
}

// With neither key set there is nothing to fetch, and listeners are only told of the change.
// Otherwise the earlier preview stays visible until the new answer replaces it.
void CirclePreviewModel::reload()
{
    if (m_circleId.isEmpty() && m_code.isEmpty()) {
        emit changed();
        return;
    }
    auto task = fetch(++m_generation);
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::fetch(int generation)
{
    const OwnerGuard owner(this);
    try {
        CirclesRepository &repository = Circles::instance().repository();
        auto asking = byCode() ? repository.invitePreview(m_code) : repository.preview(m_circleId);
        CirclePreview preview = co_await asking;
        // An answer for an earlier id or code is dropped here, and the same test in the handler
        // keeps its failure from marking the newer request as failed.
        if (!owner || generation != m_generation)
            co_return;
        m_preview = std::move(preview);
        m_failed = false;
    } catch (...) {
        if (!owner || generation != m_generation)
            co_return;
        // The last good preview is kept beside the flag.
        m_failed = true;
    }
    emit changed();
}

QVariantMap CirclePreviewModel::view() const
{
    if (!m_preview)
        return {};
    const CirclePreview &p = *m_preview;
    const CircleSummary &c = p.circle;
    // Indexed by the enum value, so the order must match CircleStatus.
    static const char *const kStatus[] = {"none", "requested", "member", "banned"};
    // A note is offered only where the join is a request. An invite code skips that, so a circle
    // of mode Request reached by code shows the plain join label.
    const bool ask = !byCode() && c.mode == CircleMode::Request;
    QStringList titles;
    for (const CircleBook &b : p.nightstand)
        titles.append(b.title);
    QVariantList faces;
    QString home;
    bool anyLitWithCountry = false;
    for (const CircleFace &f : p.faces) {
        faces.append(QVariantMap{{"nickname", f.nickname}, {"lit", f.lit}, {"country", f.country.value_or(QString())}});
        // The home is the first non-empty country, lit or not, whereas the globe is wanted only if
        // some face is lit and has a country. An unlit face from DE followed by a lit one from FR
        // gives home DE and a wanted globe.
        if (f.country && home.isEmpty())
            home = *f.country;
        anyLitWithCountry = anyLitWithCountry || (f.lit && f.country);
    }
    // "inCount" stays empty until the user is signed in and the own circles are loaded, so a count
    // of zero is not shown merely because nothing has arrived yet.
    return {{"id", c.id},
            {"name", c.name},
            {"about", c.about},
            {"mode", circleModeWire(c.mode)},
            {"modeLabel", circleModeLabel(c.mode)},
            {"status", QLatin1String(kStatus[int(p.status)])},
            {"showNote", ask},
            {"primaryLabel", ask ? L10n::circlesAsk() : L10n::circlesJoin()},
            {"facts", QStringList{L10n::circlesStartedBy(p.owner), L10n::circlesMembers(c.members), L10n::circlesCountries(p.countries)}
                          .join(QStringLiteral(" · "))},
            {"lampsLit", L10n::circlesLampsLit(c.lit)},
            {"nightstand", titles.join(QStringLiteral(" · "))},
            {"inCount", m_mine.loaded() && signedIn() ? L10n::circlesInCount(m_mine.count(), m_mine.max()) : QString()},
            {"faces", faces},
            {"globeHome", home},
            {"globeWanted", anyLitWithCountry}};
}

void CirclePreviewModel::join(const QString &note)
{
    // runJoin reads m_preview without a test of its own and relies on this one.
    if (m_busy || !m_preview)
        return;
    m_busy = true;
    emit changed();
    auto task = runJoin(note);
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::runJoin(QString note)
{
    const OwnerGuard owner(this);
    // These values are taken before the await, because a reload finishing meanwhile may replace
    // m_preview and change the id or mode.
    const QString id = m_preview->circle.id;
    const bool entersAtOnce = byCode() || m_preview->circle.mode == CircleMode::Open;
    const qint64 max = m_mine.max();
    try {
        CirclesRepository &repository = Circles::instance().repository();
        if (byCode()) {
            auto joining = repository.joinByInvite(m_code);
            co_await joining;
        } else {
            auto joining = repository.join(id, note);
            co_await joining;
        }
        Circles::instance().invalidateMyCircles();
        if (owner) {
            // The reload runs on its own and is not awaited, so m_busy may be cleared before the
            // new status arrives.
            reload();
            // In the other modes the join has only sent a request, so the user stays on the
            // preview.
            if (entersAtOnce)
                emit openCircle(id);
        }
    } catch (...) {
        if (owner)
            notice(circleErrorText(std::current_exception(), max));
    }
    // Needed again after the signals and the notice, whose receivers may have destroyed the model.
    if (!owner)
        co_return;
    m_busy = false;
    emit changed();
}

// Like join(), this makes sure that there is a preview before the coroutine reads the circle's id
// from it.
void CirclePreviewModel::cancel()
{
    if (m_busy || !m_preview)
        return;
    m_busy = true;
    emit changed();
    auto task = runCancel();
    Q_UNUSED(task);
}

QCoro::Task<> CirclePreviewModel::runCancel()
{
    const OwnerGuard owner(this);
    try {
        auto cancelling = Circles::instance().repository().cancelRequest(m_preview->circle.id);
        co_await cancelling;
        if (owner)
            reload();
    } catch (...) {
        // A failed cancel is logged without a notice; the preview is not reloaded and keeps the
        // status it showed.
        logLine(QStringLiteral("CirclePreview"), QStringLiteral("cancel failed: ") + describeException(std::current_exception()));
    }
    if (!owner)
        co_return;
    // Reached after success and failure alike, so a failed cancel can be tried again.
    m_busy = false;
    emit changed();
}
