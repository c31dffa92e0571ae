#pragma once

// For the sanitizer build's leak check, which runs at the very end of the process. Mesa's OpenGL driver
// (dri/<name>_dri.so, loaded on the xcb platform) keeps process-wide state that only the driver's own data
// points to, and it is unloaded when the last display connection closes, before the check. Its state then
// reads as leaked, from a stack in an unmapped module that no suppression can name. Pinning the loaded
// driver keeps its data mapped to the end, so the check finds the state still held, as it is. Called on the
// way out of main, while the application object (and with it the display connection) still lives; in any
// other build it does nothing.

#if defined(__SANITIZE_ADDRESS__)
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>
#endif

inline void pinGraphicsDriverForLeakCheck()
{
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *found) -> int {
            const char *name = info->dlpi_name;
            const size_t length = name ? std::strlen(name) : 0;
            constexpr size_t suffix = sizeof("_dri.so") - 1;
            if (length > suffix && std::strcmp(name + length - suffix, "_dri.so") == 0)
                static_cast<std::vector<std::string> *>(found)->emplace_back(name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock. RTLD_NOLOAD loads nothing new; the handle is kept on
    // purpose, and RTLD_NODELETE keeps the library mapped after every other handle is closed.
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}
