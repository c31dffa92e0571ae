#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A user's sound session of the test program's own, as a desktop would have it but without a session bus:
// PulseAudio with one null sink ("velmora_null") in a private runtime folder, and speech-dispatcher speaking
// into it through espeak-ng on a socket in that folder. The program's environment points at both
// (XDG_RUNTIME_DIR, PULSE_SERVER), so Qt's speech plugins and the application's probe find them as they would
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

    // Records the null sink's monitor (16-bit mono at 16 kHz) from now until `stopRecording`.
    bool startRecording();
    QByteArray stopRecording();
    // Samples whose magnitude passes `threshold` (of 32767).
    static int loudSamples(const QByteArray &pcm, int threshold = 600);

private:
    SoundSession();
    void start();
    void startSpeechDispatcher();
    QProcessEnvironment childEnvironment() const;

    QString m_skip;
    QString m_speechdSkip;
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_pulse;
    std::unique_ptr<QProcess> m_speechd;
    std::unique_ptr<QProcess> m_recorder;
};
