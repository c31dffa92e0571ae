#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>
#include <utility>

// A per-utterance choice of voice (multi-voice speaking, voice previews). Two overrides are the same when their
// keys are: the factors count to two decimals.
struct TtsVoiceOverride {
    std::optional<int> speakerIndex;
    std::optional<QString> deviceVoice; // "name|locale"
    double pitch = 1.0;
    double rate = 1.0;

    // "3||1.10|0.90": speaker, system voice, pitch, rate; an absent part is empty.
    QString key() const;
    QString toString() const { return QStringLiteral("TtsVoiceOverride(") + key() + QLatin1Char(')'); }
    bool operator==(const TtsVoiceOverride &other) const { return key() == other.key(); }
};
inline size_t qHash(const TtsVoiceOverride &voice, size_t seed = 0) { return qHash(voice.key(), seed); }

// The text itself without an override; otherwise U+0000, the override's key, U+0000 and the text, so one text
// in two voices gives two keys.
QString ttsUtteranceKey(const QString &text, const std::optional<TtsVoiceOverride> &voice);

// One word-progress report: the utterance as handed to speakAndWait, the lower-cased words the engine follows
// for it, and the index of the word being spoken.
struct TtsWordEvent {
    QString text;
    QStringList words;
    int index = 0;
    bool operator==(const TtsWordEvent &) const = default;
};

// What the silent engine answers to every attempt to speak.
class TtsNoVoiceException : public std::runtime_error
{
public:
    TtsNoVoiceException() : std::runtime_error("TtsNoVoiceException: no speech engine on this system") {}
};

// The synthesis quality of Supertonic voices: the step count every request carries. High costs about twice
// the saver setting. Stored by name under "tts.supertonic_quality".
enum class SupertonicQuality { saver, high };
int supertonicSteps(SupertonicQuality quality);
QString supertonicQualityName(SupertonicQuality quality);
// The quality whose name is exactly the text, or none.
std::optional<SupertonicQuality> supertonicQualityParse(const QString &name);

struct InstalledModel;

// Why an engine stopped speaking, in the terms the reader can explain to a user: no sound device took the
// audio, the speech service went away (and did not come back), the service stopped answering, or anything
// else (the engine's own words are all there is).
enum class TtsFailureKind { other, noSoundDevice, serviceStopped, serviceSilent };

struct TtsFailure {
    QString message; // the engine's own words, for the log and for failures of no known kind
    TtsFailureKind kind = TtsFailureKind::other;
    bool isEmpty() const { return message.isEmpty() && kind == TtsFailureKind::other; }
    bool operator==(const TtsFailure &) const = default;
};

// The speech engine contract: the controller speaks through exactly one of these at a time.
class TtsService : public QObject
{
    Q_OBJECT
public:
    enum class Kind { device, offline, noVoice };
    using QObject::QObject;
    ~TtsService() override = default;

    virtual Kind kind() const = 0;
    // True when the utterance was spoken to its end, false when it was stopped or failed.
    virtual QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) = 0;
    // Prepares a coming utterance without disturbing the one in progress; nothing by default.
    virtual QCoro::Task<> prefetch(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt);
    // Ends speaking at once; a pending speakAndWait answers false.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> setLanguage(QString tag) = 0;
    virtual QCoro::Task<> setVoice(QString name) = 0;
    virtual QCoro::Task<> setSpeed(double speed) = 0;
    virtual QCoro::Task<> setPitch(double pitch) = 0;
    // Maps with "name", "locale", "gender" and "quality" (each "" when unknown).
    virtual QCoro::Task<QList<QVariantMap>> getVoices() = 0;
    virtual QCoro::Task<> dispose() = 0;

    bool wordEventsEnabled() const { return m_wordEventsEnabled; }
    virtual void setWordEventsEnabled(bool on) { m_wordEventsEnabled = on; }

    // The engine's name as the reader shows it when speech fails ("speech-dispatcher", a voice's name); empty
    // when it has none of its own.
    virtual QString engineName() const { return {}; }
    // The error that cut an utterance short since the last call (a failure, not a stop); the call clears it.
    TtsFailure takeFailure() { return std::exchange(m_failure, TtsFailure()); }

    // An engine of one installed offline voice names it; it publishes its synthesis cost through
    // `measuredCostChanged` and takes the Supertonic quality. Others name none and ignore the quality.
    virtual const InstalledModel *offlineModel() const { return nullptr; }
    virtual void setSupertonicQuality(SupertonicQuality) {}
    virtual SupertonicQuality supertonicQuality() const { return SupertonicQuality::saver; }

signals:
    void wordEvent(const TtsWordEvent &event);
    // Seconds of synthesis per second of audio, smoothed.
    void measuredCostChanged(double cost);

protected:
    void noteFailure(TtsFailure failure) { m_failure = std::move(failure); }
    void noteFailure(const QString &message) { m_failure = TtsFailure{message}; }
    bool m_wordEventsEnabled = false;

private:
    TtsFailure m_failure;
};

// An engine that cannot speak: settings, stop and dispose change nothing and it offers no voices.
class InertTtsService : public TtsService
{
    Q_OBJECT
public:
    using TtsService::TtsService;
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> setLanguage(QString) override { co_return; }
    QCoro::Task<> setVoice(QString) override { co_return; }
    QCoro::Task<> setSpeed(double) override { co_return; }
    QCoro::Task<> setPitch(double) override { co_return; }
    QCoro::Task<QList<QVariantMap>> getVoices() override { co_return QList<QVariantMap>(); }
    QCoro::Task<> dispose() override { co_return; }
};

// The engine of a system with no speech synthesiser and no usable offline voice.
class NoVoiceTtsService final : public InertTtsService
{
    Q_OBJECT
public:
    using InertTtsService::InertTtsService;
    Kind kind() const override { return Kind::noVoice; }
    QCoro::Task<bool> speakAndWait(QString text, std::optional<TtsVoiceOverride> voice = std::nullopt) override;
};
