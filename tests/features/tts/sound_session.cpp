/*
 * Runs a private PulseAudio server and a speech-dispatcher daemon for the test program, and
 * records what reaches their sink. The first call of `instance()` builds the session: `start`
 * waits until the sound server shows its sink, points this process's environment at it, and only
 * then goes on to the speech daemon, which plays into that sink. A stage that fails leaves a skip
 * reason rather than an error. The children share one temporary folder for sockets, configuration,
 * logs and the recording. The end of the tests takes the session down in the opposite order.
 */
#include "features/tts/sound_session.h"

#include <libspeechd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>
#include <cstdlib>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <utility>

namespace {

const QString kSink = QStringLiteral("velmora_null");

// Asks with SIGTERM first and waits up to 3 s, then uses SIGKILL and waits up to 2 s more. An
// empty pointer is accepted, and the pointer is null on return, which is what
// `hasSpeechDispatcher` and `restartSpeechDispatcher` read as "no daemon".
void stopProcess(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    process.reset();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

SoundSession *g_session = nullptr;

// The servers end with the program's tests, while the application object still stands; a program that is
// killed takes them with it (each is told to end when its parent goes).
class SoundSessionEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        // The pointer is cleared before the destructor runs. When no test asked for a session it
        // is null, and deleting null does nothing.
        delete std::exchange(g_session, nullptr);
    }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// to have the registration run during static initialisation, before the tests start.
[[maybe_unused]] const ::testing::Environment *const g_sessionEnd = ::testing::AddGlobalTestEnvironment(new SoundSessionEnd);

void endWithParent(QProcess &process)
{
    // The modifier runs in the child between fork and exec, so it has to be set before `start`.
    // Linux ties this signal to the thread that created the child, so the session belongs on a
    // thread that lasts as long as the servers should.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

} // namespace

// A session whose start failed is kept as well, so later callers get the same skip reason instead
// of waiting through another attempt.
SoundSession &SoundSession::instance()
{
    // Lives to the end of the tests: Qt's audio backends keep their connection to the server for the run.
    if (!g_session)
        g_session = new SoundSession;
    return *g_session;
}

SoundSession::SoundSession()
{
    start();
}

SoundSession::~SoundSession()
{
    // Clients go before the server: the recorder reads from PulseAudio and the speech daemons play
    // into it. The temporary folder is a member, so it is removed only after this body has ended
    // the processes that use it.
    stopRecording();
    stopProcess(m_speechd);
    endSpawnedSpeechDispatcher();
    stopProcess(m_pulse);
}

QString SoundSession::spawnedPidFile() const
{
    return runtimeDir() + QStringLiteral("/speech-dispatcher/spawned.pid");
}

void SoundSession::endSpawnedSpeechDispatcher()
{
    QFile file(spawnedPidFile());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 pid = file.readAll().trimmed().toLongLong();
    file.close();
    // The file goes before the signal is sent, so a second call finds nothing and cannot signal a
    // process that has since been given the same number.
    QFile::remove(spawnedPidFile());
    // Text that is no number reads as 0. For `kill`, 0 would mean this program's own process
    // group, 1 is init, and negative values address groups, so none of them may get through.
    if (pid <= 1 || ::kill(pid_t(pid), SIGTERM) != 0)
        return;
    // It removes its socket as it goes: a daemon started in its place must come after.
    QDeadlineTimer deadline(5000);
    // Signal 0 delivers nothing and only tells whether the process exists. No QProcess holds this
    // daemon, so its end is polled for up to 5 s before SIGKILL.
    while (::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
        QThread::msleep(20);
    if (::kill(pid_t(pid), 0) == 0)
        ::kill(pid_t(pid), SIGKILL);
}

QString SoundSession::runtimeDir() const { return m_dir.filePath(QStringLiteral("run")); }

QString SoundSession::speechDispatcherSocket() const
{
    return runtimeDir() + QStringLiteral("/speech-dispatcher/speechd.sock");
}

QProcessEnvironment SoundSession::childEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No session bus and no desktop: the servers run as a bare login would start them.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.insert(QStringLiteral("HOME"), m_dir.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtimeDir() + QStringLiteral("/pulse"));
    // Must name the same socket that `start` hands to the native protocol module, or pactl, parec
    // and the speech daemon would look for the server elsewhere.
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + runtimeDir() + QStringLiteral("/pulse/native"));
    return env;
}

void SoundSession::start()
{
    if (!m_dir.isValid()) {
        m_skip = QStringLiteral("no temporary folder for the sound session");
        return;
    }
    const QString pulse = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    const QString pactl = QStandardPaths::findExecutable(QStringLiteral("pactl"));
    // parec first runs in `startRecording`, but a missing one is reported here, so tests skip at
    // the outset rather than fail halfway.
    if (pulse.isEmpty() || pactl.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()) {
        m_skip = QStringLiteral("no sound server here: pulseaudio, pactl or parec is not installed (tools/setup.sh installs them)");
        return;
    }
    QDir().mkpath(runtimeDir() + QStringLiteral("/pulse"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("home")));
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = runtimeDir() + QStringLiteral("/pulse/native");

    // The arguments below leave out PulseAudio's default script (`-n`), so the null sink and the
    // socket are loaded explicitly, and an idle time of -1 keeps the server up while no client is
    // connected.
    m_pulse = std::make_unique<QProcess>();
    endWithParent(*m_pulse);
    m_pulse->setProcessEnvironment(childEnvironment());
    m_pulse->setProcessChannelMode(QProcess::MergedChannels);
    m_pulse->setStandardOutputFile(m_dir.filePath(QStringLiteral("pulseaudio.log")));
    // As root (CI) PulseAudio runs as a per-user server all the same when it has a home and a runtime folder of
    // its own; no system mode, no autospawn, no bus.
    m_pulse->start(pulse, {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-n"),
                           QStringLiteral("--use-pid-file=false"), QStringLiteral("--disallow-module-loading=false"),
                           QStringLiteral("--load=module-null-sink sink_name=") + kSink,
                           QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket,
                           QStringLiteral("--log-target=stderr")});
    if (!m_pulse->waitForStarted(5000)) {
        m_skip = QStringLiteral("pulseaudio did not start: ") + m_pulse->errorString();
        m_pulse.reset();
        return;
    }
    QDeadlineTimer deadline(15000);
    bool up = false;
    // A started process is not yet a usable server, so pactl is asked until the sink's name
    // appears. The loop also ends when the server exits, which saves waiting out the 15 s.
    while (!deadline.hasExpired() && m_pulse->state() == QProcess::Running) {
        QProcess info;
        info.setProcessEnvironment(childEnvironment());
        info.start(pactl, {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")});
        if (info.waitForFinished(3000) && info.exitCode() == 0 && info.readAllStandardOutput().contains(kSink.toUtf8())) {
            up = true;
            break;
        }
        QThread::msleep(100);
    }
    if (!up) {
        QFile log(m_dir.filePath(QStringLiteral("pulseaudio.log")));
        log.open(QIODevice::ReadOnly);
        m_skip = QStringLiteral("pulseaudio did not come up with its null sink: ") + QString::fromLocal8Bit(log.readAll().right(400));
        stopProcess(m_pulse);
        return;
    }
    // This program is the session's client from now on.
    const QProcessEnvironment env = childEnvironment();
    // Reached only once the sink is up, so a failed start leaves this process's environment as it
    // was.
    for (const char *name : {"XDG_RUNTIME_DIR", "PULSE_RUNTIME_PATH", "PULSE_SERVER"})
        qputenv(name, env.value(QString::fromLatin1(name)).toLocal8Bit());
    // The client library would follow this variable ahead of the default socket in the runtime
    // folder.
    qunsetenv("SPEECHD_ADDRESS");
    startSpeechDispatcher();
}

void SoundSession::startSpeechDispatcher()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
    const QString modules = QStringLiteral("/etc/speech-dispatcher/modules/espeak-ng.conf");
    // A missing daemon sets only `m_speechdSkip`: `ready()` stays true, and tests that need just
    // the sound server still run.
    if (program.isEmpty() || !QFileInfo::exists(modules)) {
        m_speechdSkip = QStringLiteral("speech-dispatcher with espeak-ng is not installed (tools/setup.sh installs it)");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("speechd"));
    const QString logs = m_dir.filePath(QStringLiteral("speechd-log"));
    QDir().mkpath(config + QStringLiteral("/modules"));
    QDir().mkpath(logs);
    QDir().mkpath(runtimeDir() + QStringLiteral("/speech-dispatcher"));
    // `QFile::copy` does not overwrite, so on a restart the copy made the first time stays in use.
    QFile::copy(modules, config + QStringLiteral("/modules/espeak-ng.conf"));
    const QByteArray conf = "LogLevel 3\nLogDir \"" + logs.toUtf8()
                            + "\"\nAudioOutputMethod \"pulse\"\nAudioPulseDevice \"" + kSink.toUtf8()
                            + "\"\nAddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\nDefaultModule espeak-ng\n"
                              "DefaultLanguage \"en\"\n";
    // A daemon the client library starts by itself (after ours ended) runs with the same configuration and
    // records its process id, so the session can end it too.
    const QString spawn = m_dir.filePath(QStringLiteral("speechd-spawn.sh"));
    const QByteArray script = "#!/bin/sh\nexec '" + QFile::encodeName(program) + "' --config-dir '" + QFile::encodeName(config)
                              + "' --pid-file '" + QFile::encodeName(spawnedPidFile()) + "' \"$@\"\n";
    if (!writeFile(config + QStringLiteral("/speechd.conf"), conf) || !writeFile(spawn, script)
        || !QFile::setPermissions(spawn, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_speechdSkip = QStringLiteral("speech-dispatcher's configuration could not be written");
        return;
    }
    qputenv("SPEECHD_CMD", QFile::encodeName(spawn));
    m_speechd = std::make_unique<QProcess>();
    endWithParent(*m_speechd);
    m_speechd->setProcessEnvironment(childEnvironment());
    m_speechd->setProcessChannelMode(QProcess::MergedChannels);
    m_speechd->setStandardOutputFile(logs + QStringLiteral("/stdout.log"));
    // `--run-single` keeps the daemon in the foreground, so the QProcess holds the daemon itself
    // and its id is the right one to report or kill. A timeout of 0 stops it from leaving when no
    // client is connected.
    m_speechd->start(program, {QStringLiteral("--run-single"), QStringLiteral("--config-dir"), config,
                               QStringLiteral("--timeout"), QStringLiteral("0"), QStringLiteral("--communication-method"),
                               QStringLiteral("unix_socket"), QStringLiteral("--socket-path"), speechDispatcherSocket(),
                               QStringLiteral("--pid-file"), runtimeDir() + QStringLiteral("/speech-dispatcher/pid")});
    if (!m_speechd->waitForStarted(5000)) {
        m_speechdSkip = QStringLiteral("speech-dispatcher did not start: ") + m_speechd->errorString();
        m_speechd.reset();
        return;
    }
    QDeadlineTimer deadline(15000);
    QString why = QStringLiteral("no answer");
    while (!deadline.hasExpired() && m_speechd->state() == QProcess::Running) {
        why = askSpeechDispatcher();
        if (why.isEmpty())
            return;
        QThread::msleep(100);
    }
    m_speechdSkip = QStringLiteral("speech-dispatcher did not answer: ") + why;
    stopProcess(m_speechd);
}

QString SoundSession::askSpeechDispatcher() const
{
    // Connected and named once, without starting a daemon of its own.
    SPDConnectionAddress address{};
    address.method = SPD_METHOD_UNIX_SOCKET;
    // `unix_socket_name` points into this array, so the array has to live until `spd_open2`
    // returns.
    QByteArray path = QFile::encodeName(speechDispatcherSocket());
    address.unix_socket_name = path.data();
    char *error = nullptr;
    SPDConnection *connection = spd_open2("velmora-test", "probe", nullptr, SPD_MODE_SINGLE, &address, 0, &error);
    if (!connection) {
        const QString why = QString::fromUtf8(error ? error : "no connection");
        std::free(error);
        return why;
    }
    spd_close(connection);
    return {};
}

qint64 SoundSession::speechDispatcherPid() const
{
    return m_speechd && m_speechd->state() == QProcess::Running ? m_speechd->processId() : 0;
}

bool SoundSession::killSpeechDispatcher()
{
    if (!m_speechd)
        return false;
    // SIGKILL gives the daemon no chance to tidy up, unlike `stopProcess`, so its socket file can
    // stay behind as after a crash.
    m_speechd->kill();
    const bool gone = m_speechd->waitForFinished(5000);
    m_speechd.reset();
    return gone;
}

bool SoundSession::restartSpeechDispatcher()
{
    stopProcess(m_speechd);
    // The spawned daemon has to be gone before the new one binds the same socket path, since it
    // removes that path on its way out.
    endSpawnedSpeechDispatcher();
    // `startSpeechDispatcher` writes the reason only on failure, so an old one would otherwise
    // outlast a successful restart.
    m_speechdSkip.clear();
    startSpeechDispatcher();
    return m_speechd != nullptr;
}

bool SoundSession::startRecording()
{
    stopRecording();
    m_recorder = std::make_unique<QProcess>();
    endWithParent(*m_recorder);
    m_recorder->setProcessEnvironment(childEnvironment());
    // Without this, a recorder that fails to start would let `stopRecording` hand back the
    // previous recording.
    QFile::remove(m_dir.filePath(QStringLiteral("monitor.raw")));
    m_recorder->setStandardOutputFile(m_dir.filePath(QStringLiteral("monitor.raw")));
    m_recorder->start(QStringLiteral("parec"), {QStringLiteral("--device=") + kSink + QStringLiteral(".monitor"),
                                                QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                                QStringLiteral("--channels=1"), QStringLiteral("--raw")});
    return m_recorder->waitForStarted(5000);
}

QByteArray SoundSession::stopRecording()
{
    if (!m_recorder)
        return {};
    m_recorder->terminate();
    if (!m_recorder->waitForFinished(3000)) {
        m_recorder->kill();
        m_recorder->waitForFinished(2000);
    }
    m_recorder.reset();
    QFile recorded(m_dir.filePath(QStringLiteral("monitor.raw")));
    return recorded.open(QIODevice::ReadOnly) ? recorded.readAll() : QByteArray();
}

int SoundSession::loudSamples(const QByteArray &pcm, int threshold)
{
    int loud = 0;
    // Steps over whole 16-bit samples, so an odd last byte is ignored. With the default threshold
    // the bytes 58 02 (600) do not count and 59 02 (601) do. Widening to int lets `std::abs` take
    // -32768.
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const int sample = qFromLittleEndian<qint16>(pcm.constData() + i);
        if (std::abs(sample) > threshold)
            ++loud;
    }
    return loud;
}
