#include "core/logging/throw_trace.h"

#include <QStringList>

#include <array>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <mutex>

// The runtime's own names, declared here as the compiler knows them (the runtime's header spells the throw's
// type argument differently, and this file defines the throw: it is built on its own, outside unity batches).
extern "C" char *__cxa_demangle(const char *mangled, char *buffer, size_t *length, int *status);
// Present only under AddressSanitizer, whose own stand-in for the throw (passed over here, since the runtime's
// throw is the next one after this library) tells it that the stack is about to unwind.
extern "C" void __asan_handle_no_return() __attribute__((weak));

namespace {

constexpr int kFrames = 32;
// The most recent throws are kept; a failure is logged long before this many others follow it.
constexpr size_t kKept = 64;

struct Recorded
{
    void *object = nullptr;
    void *thrower = nullptr; // where the throw returns to: the first frame that is not the recording's
    int count = 0;
    std::array<void *, kFrames> frames{};
};

std::mutex g_lock;
std::array<Recorded, kKept> g_recorded;
size_t g_next = 0;

using ThrowFunction = void (*)(void *, void *, void (*)(void *));

ThrowFunction realThrow()
{
    static const ThrowFunction next = reinterpret_cast<ThrowFunction>(::dlsym(RTLD_NEXT, "__cxa_throw"));
    return next;
}

// The exception object an exception_ptr holds (libstdc++ keeps exactly its address).
void *objectOf(const std::exception_ptr &error)
{
    static_assert(sizeof(std::exception_ptr) == sizeof(void *));
    void *object = nullptr;
    std::memcpy(&object, static_cast<const void *>(&error), sizeof object);
    return object;
}

QString frameText(const char *symbol)
{
    // "module(mangled+0x1f) [0x...]": the function demangled where the module names one.
    QString text = QString::fromLocal8Bit(symbol);
    const char *open = std::strchr(symbol, '(');
    const char *plus = open ? std::strchr(open, '+') : nullptr;
    if (open && plus && plus > open + 1) {
        const std::string mangled(open + 1, plus);
        int status = 0;
        char *plain = __cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        if (status == 0 && plain) {
            text = QString::fromLocal8Bit(symbol, open + 1 - symbol) + QString::fromLocal8Bit(plain) + QString::fromLocal8Bit(plus);
            std::free(plain);
        }
    }
    return text;
}

} // namespace

using AllocateFunction = void *(*)(size_t);

AllocateFunction realAllocate()
{
    static const AllocateFunction next = reinterpret_cast<AllocateFunction>(::dlsym(RTLD_NEXT, "__cxa_allocate_exception"));
    return next;
}

// Every exception object is made here first: a record left at its address by an exception gone before is
// dropped, so it is never taken for this one's (one made without a throw has none).
extern "C" void *__cxa_allocate_exception(size_t size) noexcept
{
    void *object = realAllocate()(size);
    const std::lock_guard<std::mutex> hold(g_lock);
    for (Recorded &r : g_recorded) {
        if (r.object == object)
            r.object = nullptr;
    }
    return object;
}

// Every throw passes here first: the stack is recorded for its exception object, then the throw goes on as
// the C++ runtime makes it.
extern "C" [[noreturn]] void __cxa_throw(void *object, void *type, void (*destroy)(void *))
{
    Recorded entry;
    entry.object = object;
    entry.thrower = __builtin_return_address(0);
    entry.count = ::backtrace(entry.frames.data(), kFrames);
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        g_recorded[g_next] = entry;
        g_next = (g_next + 1) % kKept;
    }
    if (__asan_handle_no_return)
        __asan_handle_no_return();
    realThrow()(object, type, destroy);
    std::abort(); // the runtime's throw does not return
}

QString thrownStackTrace(std::exception_ptr error)
{
    const QString none = QStringLiteral("(no stack trace)");
    void *object = error ? objectOf(error) : nullptr;
    if (!object)
        return none;
    Recorded found;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        // The newest throw of that object first: an address may be used again by a later exception.
        for (size_t i = 0; i < kKept && !found.object; ++i) {
            const Recorded &r = g_recorded[(g_next + kKept - 1 - i) % kKept];
            if (r.object == object)
                found = r;
        }
    }
    if (!found.object)
        return none;
    // The frames of the recording itself (one, or more where a sanitizer stands between) are left out.
    int first = 1;
    for (int i = 0; i < found.count; ++i) {
        if (found.frames[size_t(i)] == found.thrower) {
            first = i;
            break;
        }
    }
    if (first >= found.count)
        return none;
    char **symbols = ::backtrace_symbols(found.frames.data() + first, found.count - first);
    if (!symbols)
        return none;
    QStringList lines;
    for (int i = 0; i < found.count - first; ++i)
        lines << QStringLiteral("#%1 ").arg(i) + frameText(symbols[i]);
    std::free(symbols);
    return lines.join(QLatin1Char('\n'));
}
