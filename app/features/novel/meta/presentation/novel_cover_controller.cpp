/*
 * Walks a novel's cover through a chain of sources, moving one stage on each time the view reports
 * a failed load. Setters store an input and restart the chain; shown, source and the viewer data
 * are then computed from the current stage and addresses instead of being stored. A repair runs as
 * a coroutine, started either by the button or once per novel key after the component is complete.
 * The repair changes no address itself: a new picture appears when the address properties are set
 * again.
 */
#include "features/novel/meta/presentation/novel_cover_controller.h"

#include "core/logging/log.h"
#include "core/state/owner_guard.h"
#include "core/storage/cover_storage.h"
#include "features/novel/meta/data/cover_refresh.h"
#include "features/novel/meta/domain/cover_rules.h"

#include <QTimer>

using namespace NovelCoverRules;

namespace {
// The properties are plain strings, so an empty one has to stand for "no CDN copy" when the cover
// rules expect an optional.
std::optional<QString> optionalText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

NovelCoverController::NovelCoverController(QObject *parent) : QObject(parent) {}

void NovelCoverController::setNovelKey(const QString &v)
{
    if (v == m_novelKey)
        return;
    m_novelKey = v;
    // A new key gets its own automatic attempt, so the flag must be cleared before
    // considerAutoRefresh reads it.
    m_autoRefreshTried = false;
    emit inputsChanged();
    considerAutoRefresh();
}

void NovelCoverController::setCoverUrl(const QString &v)
{
    if (v == m_coverUrl)
        return;
    m_coverUrl = v;
    // A changed address deserves a fresh try, so the earlier total failure no longer counts.
    // m_customFailed is kept, because a web address says nothing about the custom file.
    m_allFailed = false;
    emit inputsChanged();
    restart();
}

void NovelCoverController::setCdnCoverUrl(const QString &v)
{
    if (v == m_cdnCoverUrl)
        return;
    m_cdnCoverUrl = v;
    m_allFailed = false;
    emit inputsChanged();
    restart();
}

void NovelCoverController::setCustomCoverPath(const QString &v)
{
    if (v == m_customPath)
        return;
    m_customPath = v;
    m_customFailed = false;
    emit inputsChanged();
    restart();
}

void NovelCoverController::setCustomCoverFile(const QString &name)
{
    if (name == m_customFile)
        return;
    m_customFile = name;
    // The file is looked up here and the result kept, so source and shown never touch the disk. A
    // file that appears later under the same name is not noticed until the name changes.
    m_fileResolved = resolveCustomCoverFile(name);
    m_customFailed = false;
    emit inputsChanged();
    restart();
}

QString NovelCoverController::resolveCustomCoverFile(const QString &name)
{
    // Without a store root no path can be built, so the name counts as no custom cover.
    if (name.isEmpty() || !NovelCoverStorage::hasRoot())
        return QString();
    try {
        const QString candidate = NovelCoverStorage::pathFor(name);
        return NovelCoverStorage::existsAt(candidate) ? candidate : QString();
    } catch (const std::exception &) {
        // Not a plain file name inside the store: no custom cover.
        return QString();
    }
}

// An explicitly given path wins over the one resolved from the stored file name.
QString NovelCoverController::effectiveCustomPath() const
{
    return m_customPath.isEmpty() ? m_fileResolved : m_customPath;
}

void NovelCoverController::setTitle(const QString &v)
{
    if (v == m_title)
        return;
    m_title = v;
    emit inputsChanged();
    emit stateChanged();
}

// QML calls this once the initial properties are set. Until then m_complete holds back the
// automatic repair, which would otherwise judge a half-filled set of inputs.
void NovelCoverController::componentComplete()
{
    m_complete = true;
    restart();
    considerAutoRefresh();
}

void NovelCoverController::restart()
{
    const Addresses a = addressesOf(m_coverUrl, optionalText(m_cdnCoverUrl));
    // The failure flag keeps a custom file that could not be read from being picked again when
    // only a web address changes.
    if (!effectiveCustomPath().isEmpty() && !m_customFailed)
        m_stage = Stage::Custom;
    else if (a.hasNetworkCover())
        m_stage = Stage::Primary;
    else
        m_stage = Stage::End;
    emit stateChanged();
}

NovelCoverController::Shown NovelCoverController::shown() const
{
    switch (m_stage) {
    case Stage::Custom: return CustomFile;
    case Stage::Primary:
    case Stage::Fallback: return Picture;
    case Stage::End: break;
    }
    // Only the End stage gets here, where no picture is left: a blank title has nothing to draw,
    // so the icon is used.
    return m_title.trimmed().isEmpty() ? BookIcon : DrawnCover;
}

QUrl NovelCoverController::source() const
{
    const Addresses a = addressesOf(m_coverUrl, optionalText(m_cdnCoverUrl));
    switch (m_stage) {
    case Stage::Custom: return QUrl::fromLocalFile(effectiveCustomPath());
    case Stage::Primary: return QUrl(imageSourceFor(a.primary));
    case Stage::Fallback: return QUrl(imageSourceFor(a.fallback.value_or(QString())));
    case Stage::End: break;
    }
    return {};
}

bool NovelCoverController::showsRefreshButton() const
{
    const Addresses a = addressesOf(m_coverUrl, optionalText(m_cdnCoverUrl));
    // The namespace is spelled out because the member of the same name hides the free function.
    // The presence of a custom path is passed, not whether it loaded.
    return NovelCoverRules::showsRefreshButton(!effectiveCustomPath().isEmpty(), a.hasNetworkCover(), m_allFailed);
}

// With a CDN copy and a source cover, the first failure moves Primary to Fallback and the second
// moves Fallback to End. With no custom path m_allFailed is then set and the refresh button
// appears. With only a source cover, one failure is enough.
void NovelCoverController::imageFailed()
{
    const Addresses a = addressesOf(m_coverUrl, optionalText(m_cdnCoverUrl));
    switch (m_stage) {
    case Stage::Custom:
        // An unreadable custom file falls back to the web pictures, and never offers the repair.
        m_customFailed = true;
        m_stage = a.hasNetworkCover() ? Stage::Primary : Stage::End;
        break;
    case Stage::Primary:
        // A bundled asset never fails; the view cannot report one.
        if (a.fallback && !a.fallback->isEmpty()) {
            m_stage = Stage::Fallback;
            break;
        }
        [[fallthrough]];
    case Stage::Fallback:
        m_stage = Stage::End;
        if (effectiveCustomPath().isEmpty())
            m_allFailed = true;
        break;
    // A late report after the chain has ended changes nothing and emits nothing.
    case Stage::End:
        return;
    }
    emit stateChanged();
}

QVariantMap NovelCoverController::viewerImages() const
{
    const auto images = viewerImagesFor(effectiveCustomPath(), addressesOf(m_coverUrl, optionalText(m_cdnCoverUrl)),
                                        showsRefreshButton());
    if (!images)
        return {};
    return {{QStringLiteral("image"), images->image}, {QStringLiteral("second"), images->second}};
}

void NovelCoverController::considerAutoRefresh()
{
    if (!m_complete || m_autoRefreshTried || !effectiveCustomPath().isEmpty()
        || !needsByoUpload(optionalText(m_cdnCoverUrl), m_coverUrl))
        return;
    // Set when the repair is scheduled, not when it ends, so a second call before the timer fires
    // cannot queue another one.
    m_autoRefreshTried = true;
    // After the current frame, with whatever addresses the cover holds then.
    QTimer::singleShot(0, this, [this] { runRefresh(false); });
}

void NovelCoverController::refreshTapped()
{
    if (m_refreshing) {
        logLine(QStringLiteral("_CoverRefreshButton"), QStringLiteral("tap ignored — already refreshing"));
        return;
    }
    m_refreshing = true;
    emit stateChanged();
    runRefresh(true);
}

// The silent and the tapped repair share this path; tellUser decides whether the busy flag is
// cleared and the outcome announced. The addresses are read when the repair starts, so later
// changes do not affect a running one.
QCoro::Task<> NovelCoverController::runRefresh(bool tellUser)
{
    const OwnerGuard owner(this);
    // Kept in the coroutine frame so the refresher outlives the task that is awaited below.
    std::optional<CoverRefresh> refresher;
    try {
        refresher.emplace(CoverRefresh::forApp());
    } catch (const std::exception &e) {
        // No database or services (shutting down): nothing to repair.
        logLine(QStringLiteral("_refreshNovelCover"), QStringLiteral("refresh failed: ") + QString::fromUtf8(e.what()));
    }
    // This default is also the result reported when the refresher could not be built.
    CoverRefreshResult result = CoverRefreshResult::RefreshFailed;
    if (refresher) {
        auto task = refresher->refresh(m_novelKey, m_coverUrl, optionalText(m_cdnCoverUrl), m_sourceUrl);
        result = co_await task;
    }
    // The controller may be gone after the await, so no member may be touched before this check.
    if (!owner)
        co_return;
    if (tellUser) {
        m_refreshing = false;
        emit stateChanged();
        emit notify(coverRefreshText(result));
    }
    emit refreshFinished();
}
