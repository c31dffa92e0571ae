#include "app/launch_prompts.h"

#include "app/whats_new_sheet.h"
#include "core/platform/clock.h"
#include "core/state/app_scope.h"

LaunchPrompts &LaunchPrompts::instance()
{
    return AppScope::instance().get<LaunchPrompts>();
}

LaunchPrompts::LaunchPrompts()
    : m_optionalUpdate([]() -> QCoro::Task<bool> {
          // The update decision of this platform is never an optional update: after the wait, no prompt.
          auto wait = AppScope::instance().clock().delay(optionalUpdateDelay);
          co_await wait;
          co_return false;
      }),
      m_desktopUpdate([]() -> QCoro::Task<bool> { co_return false; }),
      m_releases([] { return whatsNewReleasesProvider(); }),
      m_version([] { return appVersionProvider(); }),
      m_mounted([] { return WhatsNewSheet::instance().presenterReady(); })
{
}

QCoro::Task<> LaunchPrompts::run()
{
    auto optional = m_optionalUpdate();
    bool shown = co_await optional;
    if (!shown) {
        auto desktop = m_desktopUpdate();
        shown = co_await desktop;
    }
    if (!shown) {
        auto whatsNew = maybePromptWhatsNew();
        co_await whatsNew;
    }
    for (const Slot &slot : m_slots) {
        if (!mounted())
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
    if (releases.isEmpty() || !mounted())
        co_return;
    auto unseenTask = WhatsNewService::instance().unseenReleases(releases, version.version);
    const QList<WhatsNewRelease> unseen = co_await unseenTask;
    if (unseen.isEmpty() || !mounted())
        co_return;
    auto sheet = WhatsNewSheet::instance().show(unseen, releases);
    co_await sheet;
    auto mark = WhatsNewService::instance().markSeen(version.version);
    co_await mark;
}
