#include "app/launch_prompts.h"

#include <algorithm>

#include "shared/app_info/whats_new_sheet.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

LaunchPrompts &LaunchPrompts::instance()
{
    return AppScope::instance().get<LaunchPrompts>();
}

LaunchPrompts::LaunchPrompts()
    : m_optionalUpdate([this]() -> QCoro::Task<bool> {
          // The update decision of this platform is never an optional update: after the wait, no prompt.
          auto wait = AppScope::instance().clock().delay(optionalUpdateDelay, waitsEndWith());
          co_await wait;
          co_return false;
      }),
      m_desktopUpdate([]() -> QCoro::Task<bool> { co_return false; }),
      m_releases([] { return whatsNewReleasesProvider(); }),
      m_version([] { return appVersionProvider(); }),
      m_mounted([] { return WhatsNewSheet::instance().presenterReady(); })
{
}

LaunchPrompts::~LaunchPrompts()
{
    // The waits still pending end here, while the chain can still see it was stopped.
    stop();
}

void LaunchPrompts::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Each wait tied to it completes inside this reset; its prompt then finds it gone and ends.
    m_waits.reset();
}

QCoro::Task<> LaunchPrompts::run()
{
    if (m_stopped)
        co_return;
    auto optional = m_optionalUpdate();
    bool shown = co_await optional;
    if (m_stopped)
        co_return;
    if (!shown) {
        auto desktop = m_desktopUpdate();
        shown = co_await desktop;
        if (m_stopped)
            co_return;
    }
    if (!shown) {
        auto whatsNew = maybePromptWhatsNew();
        co_await whatsNew;
    }
    std::vector<std::pair<int, Slot>> ordered = m_slots;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[place, slot] : ordered) {
        if (m_stopped || !mounted())
            co_return;
        auto opening = slot();
        co_await opening;
    }
}

QCoro::Task<> LaunchPrompts::maybePromptWhatsNew()
{
    if (!mounted())
        co_return;
    QList<WhatsNewRelease> releases;
    AppVersionInfo version;
    try {
        auto readReleases = m_releases();
        releases = co_await readReleases;
        auto readVersion = m_version();
        version = co_await readVersion;
    } catch (...) {
        // Without the list or the version there is nothing to compare: no prompt, nothing stored.
        co_return;
    }
    if (m_stopped || releases.isEmpty() || !mounted())
        co_return;
    auto unseenTask = WhatsNewService::instance().unseenReleases(releases, version.version);
    const QList<WhatsNewRelease> unseen = co_await unseenTask;
    if (m_stopped || unseen.isEmpty() || !mounted())
        co_return;
    auto sheet = WhatsNewSheet::instance().show(unseen, releases);
    co_await sheet;
    auto mark = WhatsNewService::instance().markSeen(version.version);
    co_await mark;
}
