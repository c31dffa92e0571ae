#pragma once

#include "shared/app_info/app_version.h"
#include "shared/app_info/whats_new.h"

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

// The prompts offered once per launch after the first frame: the optional update, the desktop update and
// what's new, at most one of them, then the launch slots (daily check-in, celebrations): by their place, and
// slots of the same place in the order they were added. The update prompts and the slots belong to other areas and join through the setters (the
// start-up installs the update layer's); without them the update prompts show nothing.
class LaunchPrompts : public QObject
{
    Q_OBJECT
public:
    using Prompt = std::function<QCoro::Task<bool>()>;
    using Slot = std::function<QCoro::Task<>()>;

    static LaunchPrompts &instance();
    LaunchPrompts();
    ~LaunchPrompts() override;

    // Each returns whether it showed its prompt.
    void setOptionalUpdatePrompt(Prompt prompt) { m_optionalUpdate = std::move(prompt); }
    void setDesktopUpdatePrompt(Prompt prompt) { m_desktopUpdate = std::move(prompt); }
    // The daily check-in takes the default place; the celebrations come after it, however the two were added.
    static constexpr int kCheckInPlace = 0;
    static constexpr int kAfterCheckInPlace = 1;
    void addLaunchSlot(Slot slot, int place = kCheckInPlace) { m_slots.push_back({place, std::move(slot)}); }

    // Where the release notes and the installed version come from (tests replace them).
    void setReleasesSource(std::function<QCoro::Task<QList<WhatsNewRelease>>()> source)
    {
        m_releases = std::move(source);
    }
    void setVersionSource(std::function<QCoro::Task<AppVersionInfo>()> source) { m_version = std::move(source); }
    // Whether the root view is there to show a prompt (default: the sheet presenter is ready).
    void setMounted(std::function<bool()> mounted) { m_mounted = std::move(mounted); }

    // The whole chain; run once per launch.
    QCoro::Task<> run();
    // Ends the chain as the application shuts down: a prompt still in its opening wait ends there without
    // deciding or showing anything, and nothing after it starts (nor does a later run). Going away stops too.
    void stop();
    bool stopped() const { return m_stopped; }
    // What the prompts' waits end with: it goes with stop(). A prompt that waits on it asks after the wait
    // whether it is still there before going on.
    const QObject *waitsEndWith() const { return m_waits.get(); }
    // Shows the unseen release notes and marks the installed version seen once the sheet closed.
    QCoro::Task<> maybePromptWhatsNew();
    // The optional update's own first step: it waits before it decides, so no prompt covers the first seconds.
    static constexpr std::chrono::milliseconds optionalUpdateDelay{6000};

private:
    bool mounted() const { return m_mounted(); }

    Prompt m_optionalUpdate;
    Prompt m_desktopUpdate;
    std::vector<std::pair<int, Slot>> m_slots;
    std::function<QCoro::Task<QList<WhatsNewRelease>>()> m_releases;
    std::function<QCoro::Task<AppVersionInfo>()> m_version;
    std::function<bool()> m_mounted;
    std::unique_ptr<QObject> m_waits = std::make_unique<QObject>();
    bool m_stopped = false;
};
