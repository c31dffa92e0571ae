// The host program: owns the process, the single-instance hand-over, the window and the event loop, and
// runs the application library inside them.

#include "app_library.h"
#include "channel_hub.h"
#include "host_arguments.h"
#include "host_log.h"
#include "host_window.h"
#include "method_codec.h"
#include "render_loop.h"
#include "single_instance.h"

#include "core/platform/graphics_driver_pin.h"
#include "core/platform/mapped_files.h"

#include <QApplication>
#include <QCborArray>
#include <QCborMap>
#include <QDir>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// SIGTERM (a logout, a service manager) and SIGINT are caught from the moment this start is the program (it
// holds the lock), before its libraries load: a request that comes before the window exists waits in the pipe
// and closes the window as soon as it is there, so the start-up runs on into the shut-down and what this start
// was given is kept for the next one, instead of the process dying between the lock and the application.
void catchTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// The requests caught close the window like the user would, so the application's shut-down runs instead of
// the process dying mid-write.
// `onRequest` runs first (the single instance stops taking hand-overs: this copy is ending).
void closeWindowOnSignals(HostWindow &window, std::function<void()> onRequest)
{
    if (g_signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, onRequest] {
        if (onRequest)
            onRequest();
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        hostLog(QStringLiteral("termination requested, closing the window"));
        window.window()->close();
    });
}

} // namespace

// Run once the libraries the program was started with are mapped and relocated, before any of their
// initialisers has touched their code.
__attribute__((section(".preinit_array"), used)) static void (*adviseMappedFilesFirst)(void) = [] {
    readMappedFilesOnDemand();
};

int main(int argc, char **argv)
{
    QStringList problems;
    const QStringList arguments = decodeArguments(argc, argv, &problems);

    // Qt sees only the program name: the arguments are the application's, and a file named like a Qt
    // option must not be taken by Qt.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.tarvik.velmora"));
    // The application shows web pages in widget views (native child windows of its Quick window): that takes
    // a QApplication, and the web engine wants shared OpenGL contexts set before it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Chromium's sandbox cannot run as root, and the web engine then ends the whole process with the first web
    // page shown. Run as root (a container, a build machine) the web views go without it, as Chromium's own
    // switch allows; the log says so.
    const bool unsandboxed = ::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    if (unsandboxed)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(qtArgc, qtArgv);
    // On every way out of main (a hand-over, a missing library, the end of the event loop), while the
    // application object still lives.
    const auto pinDriver = qScopeGuard([] { pinGraphicsDriverForLeakCheck(); });
    for (const QString &problem : problems)
        hostLog(problem);

    SingleInstance instance(SingleInstance::defaultRuntimeDir(), SingleInstance::defaultKey());
    QStringList ownArguments = arguments;
    if (instance.claim() == SingleInstance::Role::Secondary) {
        const QString here = QDir::currentPath();
        const QStringList links = linksToHandOver(arguments, here);
        const SingleInstance::HandOver handed = instance.handOver(links);
        hostLog(handed.summary());
        if (handed.outcome != SingleInstance::HandOver::Outcome::BecameFirst)
            return handed.outcome == SingleInstance::HandOver::Outcome::Confirmed ? 0 : 1;
        // The running copy ended before it had taken everything: this start is the program now and opens what
        // is left itself, leaving out the files the ending copy confirmed (it kept them for this start).
        QStringList rest;
        for (const QString &argument : arguments) {
            const QStringList link = linksToHandOver({argument}, here);
            if (link.isEmpty() || !links.contains(link.first()) || handed.left.contains(link.first()))
                rest << argument;
        }
        ownArguments = rest;
    }
    catchTerminationSignals();
    instance.listen();

    AppLibrary library(AppLibrary::defaultPath());
    if (!library.load()) {
        std::fprintf(stderr, "velmora: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    if (unsandboxed)
        hostLog(QStringLiteral("running as root: web pages are shown without Chromium's sandbox"));

    // Before the window: its scene graph picks the render loop when it is made.
    const QString renderer = chooseRenderLoop();
    // The application library and the graphics driver the render loop's choice loaded.
    readMappedFilesOnDemand();
    if (isSoftwareRasteriser(renderer)) {
        hostLog(QStringLiteral("OpenGL drawn by a software rasteriser (%1): the basic render loop paces the frames")
                    .arg(renderer));
        limitImageAtlas();
        leaveOutDepthBuffer();
        deliverUpdatesAtOnce();
    }
    ChannelHub channels;
    HostWindow window(channels.hostEnd());
    QObject::connect(&instance, &SingleInstance::activated, &window,
                     [&](const QStringList &links, const SingleInstance::Answer &answer) {
        window.bringForward();
        if (links.isEmpty()) {
            answer(-1, 0, {}, {});
            return;
        }
        // The application answers once it has taken the links in (files queued and kept); the second start
        // is told then, with the counts the application gives.
        const velmora::Messenger::Reply reply = [answer](const QByteArray &bytes) {
            const auto decoded = velmora::codec::decodeReply(bytes);
            const QCborMap counts = decoded.result.toMap();
            QStringList unkept;
            for (const QCborValue &link : counts.value(QStringLiteral("unkept")).toArray()) {
                if (link.isString())
                    unkept << link.toString();
            }
            QStringList refused;
            for (const QCborValue &named : counts.value(QStringLiteral("refused")).toArray()) {
                if (named.isString())
                    refused << named.toString();
            }
            answer(int(counts.value(QStringLiteral("queued")).toInteger(-1)),
                   int(counts.value(QStringLiteral("skipped")).toInteger(0)), unkept, refused);
        };
        // One link as "link"; several at once as one "links" call, so the application takes them together.
        if (links.size() == 1)
            channels.hostEnd()->send(QStringLiteral("velmora/app_links"),
                                     velmora::codec::encodeCall(QStringLiteral("link"), links.first()), reply);
        else
            channels.hostEnd()->send(QStringLiteral("velmora/app_links"),
                                     velmora::codec::encodeCall(QStringLiteral("links"), QCborArray::fromStringList(links)), reply);
    });
    // From the quit on, later starts wait for this process to end rather than hand links to an ending one: the
    // application says when its close sequence begins (the window's close, Ctrl+Q), and the end of the loop
    // covers every other way out.
    channels.hostEnd()->setHandler(QStringLiteral("velmora/app_links"),
                                   [&instance](const QByteArray &bytes, velmora::Messenger::Reply reply) {
        const auto call = velmora::codec::decodeCall(bytes);
        if (!call.valid || call.method != QLatin1String("quitting")) {
            reply(velmora::codec::encodeNotImplemented());
            return;
        }
        instance.stopListening();
        reply(velmora::codec::encodeSuccess());
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &instance, [&instance] { instance.stopListening(); });

    velmora::HostContext context;
    context.arguments = ownArguments;
    context.window = window.window();
    context.messenger = channels.appEnd();
    // Before the application starts: its start-up begins writing (storage roots, the database) at once, and a
    // termination request from then on must go through its shut-down, not end the process mid-write.
    closeWindowOnSignals(window, [&instance] { instance.stopListening(); });
    if (library.entryPoint()(&context) != 0) {
        std::fprintf(stderr, "velmora: the application could not start\n");
        return 1;
    }
    window.show();
    // The plugins the first frames load (image formats, the QML modules' own libraries, the driver's shader
    // compiler once it runs).
    QObject::connect(window.window(), &QQuickWindow::frameSwapped, window.window(), [] { readMappedFilesOnDemand(); },
                     Qt::SingleShotConnection);
    const int code = app.exec();
    // What follows the loop (threads finishing, the library unloading) can take a while: the lock is kept.
    instance.holdUntilProcessEnds();
    return code;
}
