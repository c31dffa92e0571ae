/*
 * Finds the mpv functions at run time, puts them into one table that lives as long as the process,
 * and keeps the title the players give themselves. The first mediaEngineLibrary() call runs
 * load(), and later calls get its kept result, good or bad. The title has its own mutex and does
 * not touch the library, so setting it loads nothing.
 */
#include "features/audiobooks/player/media_engine_library.h"
#include "features/audiobooks/player/media_player_title.h"

#include "core/logging/log.h"

#include <QLibrary>
#include <mutex>

namespace {

// F is deduced from the slot, so the address is cast to the signature the mpv header declares;
// false means the symbol was not found.
template <typename F>
bool take(QLibrary &library, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(library.resolve(name));
    return slot != nullptr;
}

std::optional<MediaEngineLibrary> load()
{
    // Never unloaded: players and their engine threads may outlive any owner of this object.
    static QLibrary library(QStringLiteral("mpv"), 2);
    if (!library.load()) {
        logLine(QStringLiteral("MediaEngine"), QStringLiteral("the media engine cannot be loaded: ") + library.errorString());
        return std::nullopt;
    }
    MediaEngineLibrary api{};
    // The chain stops at the first missing symbol and leaves later slots null. Such a table is
    // dropped below, so callers need not test single slots.
    const bool complete = take(library, "mpv_create", api.create) && take(library, "mpv_initialize", api.initialize)
                          && take(library, "mpv_terminate_destroy", api.terminateDestroy)
                          && take(library, "mpv_set_option_string", api.setOptionString)
                          && take(library, "mpv_set_property_string", api.setPropertyString)
                          && take(library, "mpv_set_property_async", api.setPropertyAsync)
                          && take(library, "mpv_get_property", api.getProperty)
                          && take(library, "mpv_observe_property", api.observeProperty)
                          && take(library, "mpv_set_wakeup_callback", api.setWakeupCallback)
                          && take(library, "mpv_wait_event", api.waitEvent) && take(library, "mpv_command", api.command)
                          && take(library, "mpv_command_async", api.commandAsync)
                          && take(library, "mpv_error_string", api.errorString);
    if (!complete) {
        logLine(QStringLiteral("MediaEngine"), QStringLiteral("the media engine library lacks an entry point: ")
                                                   + library.fileName());
        return std::nullopt;
    }
    return api;
}

} // namespace

const MediaEngineLibrary *mediaEngineLibrary()
{
    // Initialised once even when threads arrive together. A failure is kept as nullopt and not
    // tried again in this process.
    static const std::optional<MediaEngineLibrary> loaded = load();
    return loaded ? &*loaded : nullptr;
}

namespace {

QByteArray &playerTitle()
{
    static QByteArray title;
    return title;
}

std::mutex &playerTitleLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

void setMediaPlayerTitle(const QString &title)
{
    const std::lock_guard<std::mutex> hold(playerTitleLock());
    playerTitle() = title.toUtf8();
}

QByteArray mediaPlayerTitle()
{
    // The copy is made under the lock, so a later change of title does not alter it.
    const std::lock_guard<std::mutex> hold(playerTitleLock());
    return playerTitle();
}
