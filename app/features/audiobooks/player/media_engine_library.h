#pragma once

#include <mpv/client.h>

// The media engine's entry points the players call, taken from its library the first time a player is made.
// Linked to the program, the library and the many it pulls in were loaded at every start (a fifth of a second
// and about 36 MiB before any window), though most sessions never play a sound.
struct MediaEngineLibrary {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_property_string) setPropertyString;
    decltype(&::mpv_set_property_async) setPropertyAsync;
    decltype(&::mpv_get_property) getProperty;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_command) command;
    decltype(&::mpv_command_async) commandAsync;
    decltype(&::mpv_error_string) errorString;
};

// The loaded library, or null when it cannot be loaded or lacks an entry point (said once in the log); the
// first call loads it, later calls answer at once, from any thread.
const MediaEngineLibrary *mediaEngineLibrary();
