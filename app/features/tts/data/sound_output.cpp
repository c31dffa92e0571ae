/*
 * Looks for a way to play sound by trying candidates in turn, and stops at the first that works.
 * missingSoundOutput asks the PulseAudio server, then tries PipeWire's socket, the OSS device node
 * and ALSA's playback nodes; only when all of them fail does it return a reason. Nothing is kept
 * between calls, so each call sees the outputs as they are at that moment.
 */
#include "features/tts/data/sound_output.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {



// Whether a Unix socket at `path` takes a connection (a file left by a server that ended does not).
bool socketAnswers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    // A path that fills sun_path is refused too, so the zeroed address always leaves a terminating
    // null after the copy.
    if (name.isEmpty() || std::size_t(name.size()) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}

} // namespace

bool soundServerAnswers(std::chrono::milliseconds limit)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Velmora sound check");
    bool answered = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                answered = true;
                break;
            }
            // Failed and terminated are final states: waiting longer could not make the context
            // ready.
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // One turn of the loop, split into its steps because prepare takes a timeout, in
            // microseconds: with 1500 ms left it gets 1500000. The time left is worked out anew
            // each turn, so many small events cannot stretch the limit.
            if (pa_mainloop_prepare(loop, int(left.count())) < 0 || pa_mainloop_poll(loop) < 0
                || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    // Freed last, since the context works through this loop's API until it is released.
    pa_mainloop_free(loop);
    return answered;
}

QString missingSoundOutput(std::chrono::milliseconds limit)
{
    if (qEnvironmentVariable("SPEECHD_ADDRESS").startsWith(QLatin1String("inet_socket")))
        return QString();
    if (soundServerAnswers(limit))
        return QString();
    // Without a PulseAudio server the daemon can still play through PipeWire's own socket (through ALSA's
    // plugin for it), an OSS device or a card of its own.
    QStringList sockets;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        sockets << runtime + QStringLiteral("/pipewire-0");
    // Covers an unset XDG_RUNTIME_DIR; when both name the same socket, it is merely tried twice.
    sockets << QStringLiteral("/run/user/%1/pipewire-0").arg(::getuid());
    for (const QString &socket : sockets)
        if (socketAnswers(socket))
            return QString();
    if (QFileInfo::exists(QStringLiteral("/dev/dsp")))
        return QString();
    // Device nodes are listed only with QDir::System. The final p selects playback: pcmC0D0p
    // matches, the capture node pcmC0D0c does not.
    const QStringList cards = QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System);
    if (!cards.isEmpty())
        return QString();
    return QStringLiteral("no sound output: no sound server is running and there is no sound card");
}
