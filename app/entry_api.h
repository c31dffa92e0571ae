#pragma once

// The one interface between the host program and the application library. The host loads libapp.so from
// data/ beside its executable and calls the exported C entry point below. Nothing crosses but this context:
// the argument list, the window the application fills, and a messenger of named channels whose messages
// are CBOR-encoded method calls (so integers and floating-point numbers stay distinct).

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QQuickWindow;

namespace velmora {

// A method call on a named channel: CBOR map {"method": text, "args": any value}. A reply is a CBOR map
// {"status": "ok", "result": any} or {"status": "notImplemented"} or {"status": "error", "message": text}.
class Messenger
{
public:
    using Reply = std::function<void(const QByteArray &encodedReply)>;
    using Handler = std::function<void(const QByteArray &encodedCall, Reply reply)>;

    virtual ~Messenger() = default;
    // Sends a call to the other side's handler for `channel`; `reply` (may be empty) receives the answer
    // asynchronously on the UI thread. A channel without a handler answers notImplemented.
    virtual void send(const QString &channel, const QByteArray &encodedCall, Reply reply) = 0;
    // Installs (or, with an empty handler, removes) this side's handler for `channel`.
    virtual void setHandler(const QString &channel, Handler handler) = 0;
};

struct HostContext {
    int abiVersion = 1;
    QStringList arguments;        // the host's command-line arguments, program name excluded
    QQuickWindow *window = nullptr; // created and owned by the host, hidden until the first frame
    Messenger *messenger = nullptr; // the application's end of the channels
};

inline constexpr int kHostAbiVersion = 1;
inline constexpr const char *kEntryPointName = "velmora_app_main";

} // namespace velmora

// Returns 0 when the application has started (it then runs inside the host's event loop), non-zero when it
// could not start.
extern "C" using VelmoraEntryPoint = int (*)(velmora::HostContext *context);
