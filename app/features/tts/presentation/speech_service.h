#pragma once

#include "features/tts/presentation/providers/tts_notifier.h"

#include "core/database/tables/generated/reader_prefs_table.h"

#include <functional>
#include <memory>

class AppScope;
class AppDatabase;
class SupertonicQualityNotifier;

// Row 1 of the reader preferences (speech's settings live there), none before it exists.
QCoro::Task<std::optional<ReaderPrefsLocal>> readSpeechPrefsRow(AppDatabase &db);
// Writes the fields the change sets onto that row.
QCoro::Task<> writeSpeechPrefs(AppDatabase &db, ReaderPrefsCompanion change);

class Clock;
// The system speech engine over the first desktop synthesiser that comes up of `backends` (speech-dispatcher,
// else flite), none when none does; the chosen backend and why others were passed over are logged once
// ("[tts] system speech through flite: speechd: …"). The daemon is asked off the calling thread.
QCoro::Task<std::unique_ptr<TtsService>> makeSystemTtsEngine(Clock *clock, QStringList backends = {QStringLiteral("speechd"),
                                                                                                    QStringLiteral("flite")});

// The application's speech: the one controller for the whole run, bound to the reader screen's speech seam,
// the now-playing hub, the reader's progress ownership and the window's close sequence.
class SpeechService : public QObject
{
    Q_OBJECT
public:
    static SpeechService &instance();
    static std::unique_ptr<SpeechService> create(AppScope &);
    explicit SpeechService(std::unique_ptr<TtsNotifier> notifier);
    ~SpeechService() override;

    TtsNotifier &notifier() const { return *m_notifier; }
    // The Supertonic quality setting (none in a service made without one).
    SupertonicQualityNotifier *supertonicQuality() const { return m_quality.get(); }
    // Connects the controller to the reader, the mini players and the close sequence (once, at start-up);
    // `onResume` registers a step run each time the application is back in front.
    void wire(const std::function<void(std::function<void()>)> &onResume);

    // The deps of the application's controller over its database and preferences.
    static TtsNotifierDeps applicationDeps(AppDatabase &db);

private:
    class Controls;
    void publish();
    // Before the controller, whose deps read it.
    std::unique_ptr<SupertonicQualityNotifier> m_quality;
    std::unique_ptr<TtsNotifier> m_notifier;
    std::unique_ptr<Controls> m_controls;
    bool m_wired = false;
};
