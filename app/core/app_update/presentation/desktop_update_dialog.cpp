/*
 * Turns the updater's state into plain values for the dialog and passes its buttons back to the
 * updater. The getters keep no copy of that state, so the updater's `stateChanged`, forwarded as
 * the single `changed`, is enough to refresh all properties. When no updater is set or it was
 * destroyed, they fall back to idle, empty or zero values.
 */
#include "core/app_update/presentation/desktop_update_dialog.h"

#include <algorithm>

#include "shared/navigation/navigation_requests.h"
#include <QRegularExpression>
#include <cmath>

DesktopUpdateDialogModel::DesktopUpdateDialogModel(QObject *parent) : QObject(parent) {}

void DesktopUpdateDialogModel::setUpdater(DesktopUpdater *updater, DesktopInstallKind kind)
{
    // Without this, a replaced updater would go on firing `changed`, and setting the same one
    // twice would fire it twice per step.
    if (m_updater)
        disconnect(m_updater, nullptr, this, nullptr);
    m_updater = updater;
    m_kind = kind;
    if (updater)
        connect(updater, &DesktopUpdater::stateChanged, this, &DesktopUpdateDialogModel::changed);
    emit changed();
}

QStringList DesktopUpdateDialogModel::noteLines(const QString &notes)
{
    // The anchor limits the removal to one marker: "- - Fix" becomes "- Fix". Trimming comes first
    // so that an indented marker stands at the start, and a lone "-" ends up empty and is dropped.
    static const QRegularExpression bullet(QStringLiteral("^[-•]\\s*"));
    QStringList out;
    for (QString line : notes.split(QRegularExpression(QStringLiteral("\\r?\\n")))) {
        line = line.trimmed().remove(bullet);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

bool DesktopUpdateDialogModel::hasManifest() const
{
    return m_updater && m_updater->state().manifest.has_value();
}

QString DesktopUpdateDialogModel::version() const
{
    if (!hasManifest())
        return {};
    const DesktopUpdateManifest &manifest = *m_updater->state().manifest;
    return manifest.version + QStringLiteral(" (") + QString::number(manifest.build) + QLatin1Char(')');
}

QStringList DesktopUpdateDialogModel::notes() const
{
    return hasManifest() ? noteLines(m_updater->state().manifest->notes) : QStringList();
}

bool DesktopUpdateDialogModel::inPlace() const
{
    return m_kind == DesktopInstallKind::windowsSetup || m_kind == DesktopInstallKind::linuxAppImage
        || m_kind == DesktopInstallKind::linuxDeb;
}

QString DesktopUpdateDialogModel::phase() const
{
    // Indexed by the enum's value, so the order must match DesktopUpdatePhase: `downloading` is 4
    // and picks the fifth name.
    static const char *names[] = {"idle", "checking", "available", "upToDate", "downloading",
                                  "verifying", "installing", "handedOff", "failed"};
    return m_updater ? QString::fromLatin1(names[int(m_updater->state().phase)]) : QStringLiteral("idle");
}

QString DesktopUpdateDialogModel::error() const
{
    if (!m_updater || !m_updater->state().error)
        return {};
    switch (*m_updater->state().error) {
    case DesktopUpdateError::network: return QStringLiteral("network");
    case DesktopUpdateError::checksum: return QStringLiteral("checksum");
    case DesktopUpdateError::install: return QStringLiteral("install");
    }
    return {};
}

double DesktopUpdateDialogModel::progress() const
{
    // Also keeps the division below away from a total of zero.
    if (!progressKnown())
        return 0.0;
    // Receiving 120 of an expected 100 bytes still gives 1.0.
    return std::clamp(double(m_updater->state().received) / double(m_updater->state().total), 0.0, 1.0);
}

int DesktopUpdateDialogModel::percent() const
{
    // Rounds to the nearest whole number, so 2 of 3 gives 67, and 996 of 1000 already shows 100.
    return int(std::lround(100.0 * progress()));
}

bool DesktopUpdateDialogModel::busy() const
{
    // Compares the names `phase()` returns, so a name changed there must change here too.
    const QString p = phase();
    return p == QLatin1String("checking") || p == QLatin1String("downloading") || p == QLatin1String("verifying")
        || p == QLatin1String("installing");
}

void DesktopUpdateDialogModel::install()
{
    if (!m_updater)
        return;
    // A QCoro task starts at once and runs on after its handle is dropped; progress and failure
    // come back through the updater's state.
    QCoro::Task<> task = m_updater->install();
    Q_UNUSED(task);
}

void DesktopUpdateDialogModel::openInBrowser()
{
    if (!hasManifest())
        return;
    const auto package = DesktopInstall::packageOf(m_kind);
    if (!package)
        return;
    const auto &packages = m_updater->state().manifest->packages;
    // A release may lack a package for this kind of install; then nothing opens.
    const auto it = packages.constFind(DesktopInstall::key(*package));
    if (it != packages.constEnd())
        openOutside(it->url);
}

void DesktopUpdateDialogModel::cancel()
{
    if (m_updater)
        m_updater->cancel();
}
