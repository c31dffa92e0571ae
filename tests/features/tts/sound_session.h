#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A user's sound session of the test program's own, as a desktop would have it but without a session bus:
// PulseAudio with one null sink ("velmora_null") in a private runtime folder, and speech-dispatcher speaking
// into it through espeak-ng on a socket in that folder. The program's environment points at both
// (XDG_RUNTIME_DIR, PULSE_SERVER), so the speech client library and Qt's flite voice find them as they would
// in a session. Started once for the program; `skipReason` says why there is none.
class SoundSession
{
public:
    static SoundSession &instance();
    ~SoundSession();

    bool ready() const { return m_skip.isEmpty(); }
    QString skipReason() const { return m_skip; }
    bool hasSpeechDispatcher() const { return m_speechd != nullptr; }
    QString speechDispatcherSkipReason() const { return m_speechdSkip; }
    QString runtimeDir() const;
    QString speechDispatcherSocket() const;
    // The process id of the session's daemon, 0 when none runs.
    qint64 speechDispatcherPid() const;
    // The daemon dies at once (SIGKILL), as a crash would end it; true once it has.
    bool killSpeechDispatcher();
    // A new daemon in place of the one that ended (and of one the client library started); true once it
    // answers.
    bool restartSpeechDispatcher();
    // A daemon the client library starts by itself uses the session's configuration (SPEECHD_CMD names a
    // script that runs it so) and is ended with the session.
    void endSpawnedSpeechDispatcher();

    // Records the null sink's monitor (16-bit mono at 16 kHz) from now until `stopRecording`.
    bool startRecording();
    QByteArray stopRecording();
    // Samples whose magnitude passes `threshold` (of 32767).
    static int loudSamples(const QByteArray &pcm, int threshold = 600);

private:
    SoundSession();
    void start();
    void startSpeechDispatcher();
    // Empty when the daemon answers on its socket, else why not.
    QString askSpeechDispatcher() const;
    QString spawnedPidFile() const;
    QProcessEnvironment childEnvironment() const;

    QString m_skip;
    QString m_speechdSkip;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_pulse;
    std::unique_ptr<QProcess> m_speechd;
    std::unique_ptr<QProcess> m_recorder;
};
