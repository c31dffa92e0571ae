#include "features/tts/data/qt_system_synthesiser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>
#include <chrono>
#include <thread>

namespace {

// The run's one flite synthesiser. Its notifications go to the synthesiser that spoke last (`g_fliteVoice`).
QTextToSpeech *g_flite = nullptr;
const QObject *g_fliteVoice = nullptr;
// Qt's flite plugin, once its audio stream broke, goes on synthesising into a sink it tears down, and a new
// utterance handed to it then re-enters the synthesiser and crashes: a flite voice that failed is not asked
// to speak again in this run; every later utterance fails at once with the error it gave.
std::optional<TtsFailure> g_fliteFailed;
// Every synthesiser alive: the shared voice is torn down at the end of the run only when none holds it.
int g_synthesisers = 0;

// The plugin's thread is still synthesising an utterance for its first moments; when its sound stream fails
// then, a stop that lands before the plugin's own failure handling tears the sink down twice and crashes the
// process. A stop asked that early waits for the plugin's next word on that utterance: an end or a failure
// (nothing is left to stop then), or else this long after the utterance began; and it stops only the
// utterance it was asked for.
constexpr qint64 kStopGraceMs = 1500;
QElapsedTimer g_saidAt;
quint64 g_utterance = 0; // counts the utterances handed to the plugin
bool g_stopDue = false;
bool g_spoke = false;    // the last utterance has begun to sound
bool g_answered = true;  // the plugin has ended or failed the last utterance

void say(QTextToSpeech *tts, const QString &text)
{
    ++g_utterance;
    g_saidAt.start();
    g_spoke = g_answered = false;
    tts->say(text);
}

// The last utterance is still in its first moments: the plugin has not yet ended or failed it.
bool inFirstMoments()
{
    return g_flite && (g_stopDue || (!g_answered && g_saidAt.isValid() && g_saidAt.elapsed() < kStopGraceMs));
}


bool busy(const QTextToSpeech *tts)
{
    return tts->state() == QTextToSpeech::Speaking || tts->state() == QTextToSpeech::Paused;
}

} // namespace

int QtSystemSynthesiser::retiredCount() { return g_flite && !g_fliteVoice && (busy(g_flite) || g_stopDue) ? 1 : 0; }

void QtSystemSynthesiser::stopShared(QTextToSpeech *tts)
{
    const qint64 left = g_saidAt.isValid() ? kStopGraceMs - g_saidAt.elapsed() : 0;
    if (left <= 0) {
        tts->stop();
        return;
    }
    if (std::exchange(g_stopDue, true))
        return;
    QTimer::singleShot(left, tts, [tts, utterance = g_utterance] {
        if (utterance != g_utterance)
            return; // a later utterance: a stop asked for it waits on its own
        if (std::exchange(g_stopDue, false))
            tts->stop();
        // An utterance that ended meanwhile by itself reports nothing more: the synthesiser waiting for the
        // voice to settle goes on now.
        auto *voice = const_cast<QtSystemSynthesiser *>(static_cast<const QtSystemSynthesiser *>(g_fliteVoice));
        if (!busy(tts) && voice && voice->m_settling)
            voice->onState(int(tts->state()));
    });
}

bool QtSystemSynthesiser::settleFirstMoments(int limitMs)
{
    QElapsedTimer since;
    since.start();
    while (inFirstMoments() && since.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !inFirstMoments();
}

bool QtSystemSynthesiser::endForExit()
{
    // The plugin's thread and its sound stream end here, while the application still runs: left to the
    // process's exit, the sound library's own teardown met the stream still open and hung or crashed.
    if (!g_flite || g_synthesisers > 0 || busy(g_flite) || g_stopDue)
        return !g_flite;
    delete std::exchange(g_flite, nullptr);
    return true;
}

bool QtSystemSynthesiser::settleRetired(int limitMs)
{
    QElapsedTimer since;
    since.start();
    while (retiredCount() > 0 && since.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return retiredCount() == 0;
}

TtsFailureKind QtSystemSynthesiser::failureKind(int qtErrorReason, const QString &message)
{
    // "Audio device does not support format: …", "No audio device available", a stream that broke: all of
    // them say that no sound device plays the voice.
    if (QTextToSpeech::ErrorReason(qtErrorReason) == QTextToSpeech::ErrorReason::Playback
        || message.contains(QLatin1String("audio device"), Qt::CaseInsensitive))
        return TtsFailureKind::noSoundDevice;
    return TtsFailureKind::other;
}

std::unique_ptr<QtSystemSynthesiser> QtSystemSynthesiser::create(QString *why)
{
    const QString name = QStringLiteral("flite");
    if (!QTextToSpeech::availableEngines().contains(name)) {
        if (why)
            *why = QStringLiteral("flite: no Qt plugin");
        return nullptr;
    }
    if (!g_flite) {
        auto *tts = new QTextToSpeech(name);
        if (tts->state() == QTextToSpeech::Error) {
            if (why)
                *why = QStringLiteral("flite: ") + (tts->errorString().isEmpty() ? QStringLiteral("error") : tts->errorString());
            delete tts;
            return nullptr;
        }
        g_flite = tts;
        // The utterance a stop waits for has ended or failed by itself: nothing is left to stop.
        QObject::connect(tts, &QTextToSpeech::stateChanged, tts, [](QTextToSpeech::State state) {
            if (state == QTextToSpeech::Speaking)
                g_spoke = true;
            if (state == QTextToSpeech::Error || (state == QTextToSpeech::Ready && g_spoke))
                g_answered = true;
            if (state != QTextToSpeech::Speaking && state != QTextToSpeech::Paused)
                g_stopDue = false;
        });
    }
    if (why)
        why->clear();
    return std::unique_ptr<QtSystemSynthesiser>(new QtSystemSynthesiser(g_flite));
}

QtSystemSynthesiser::QtSystemSynthesiser(QTextToSpeech *tts) : m_tts(tts)
{
    ++g_synthesisers;
    m_lastState = int(QTextToSpeech::Ready);
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onState(int(state)); });
    connect(m_tts, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason reason, const QString &text) {
        m_lastError = text;
        m_lastReason = int(reason);
    });
}

QtSystemSynthesiser::~QtSystemSynthesiser()
{
    // The shared synthesiser stays for the next engine; what this one was saying is cut short.
    --g_synthesisers;
    disconnect(m_tts, nullptr, this, nullptr);
    if (g_fliteVoice == this) {
        g_fliteVoice = nullptr;
        if (busy(m_tts))
            stopShared(m_tts);
    }
}

bool QtSystemSynthesiser::isSpeaking() const
{
    return busy(m_tts) && g_fliteVoice == this;
}

void QtSystemSynthesiser::onState(int state)
{
    if (g_fliteVoice != this)
        return; // another engine's utterance
    if (m_settling) {
        if (state == QTextToSpeech::Speaking || state == QTextToSpeech::Paused)
            return;
        m_settling = false;
        m_lastState = state;
        if (m_deferred)
            say(m_tts, *std::exchange(m_deferred, std::nullopt));
        return;
    }
    const int previous = std::exchange(m_lastState, state);
    if (state == QTextToSpeech::Speaking && previous != QTextToSpeech::Speaking) {
        emit started();
    } else if (state == QTextToSpeech::Ready && previous == QTextToSpeech::Speaking) {
        if (std::exchange(m_stopAsked, false))
            emit cancelled();
        else
            emit completed();
    } else if (state == QTextToSpeech::Error) {
        m_stopAsked = false;
        // The plugin may report its words just after the state: they are read a turn later.
        QTimer::singleShot(0, this, [this] {
            if (!g_fliteFailed)
                g_fliteFailed = failure();
            emit failed(g_fliteFailed->message, g_fliteFailed->kind);
        });
    }
}

TtsFailure QtSystemSynthesiser::failure() const
{
    if (g_fliteFailed)
        return *g_fliteFailed;
    const int reason = m_tts->errorReason() != QTextToSpeech::ErrorReason::NoError ? int(m_tts->errorReason()) : m_lastReason;
    QString message = m_tts->errorString();
    if (message.isEmpty())
        message = m_lastError.isEmpty() ? QStringLiteral("speech backend error") : m_lastError;
    return TtsFailure{message, failureKind(reason, message)};
}

void QtSystemSynthesiser::speak(const QString &text)
{
    if (!m_noSoundOutput.isEmpty()) {
        QTimer::singleShot(0, this, [this] { emit failed(m_noSoundOutput, TtsFailureKind::noSoundDevice); });
        return;
    }
    if (g_fliteVoice != this) {
        // The shared flite synthesiser changes hands: an utterance of the engine that had it is cut short, and
        // this one waits until the synthesiser has settled.
        auto *previous = const_cast<QtSystemSynthesiser *>(static_cast<const QtSystemSynthesiser *>(g_fliteVoice));
        g_fliteVoice = this;
        m_lastState = QTextToSpeech::Ready;
        if (previous && previous->m_lastState == QTextToSpeech::Speaking) {
            previous->m_lastState = QTextToSpeech::Ready;
            emit previous->cancelled();
        }
        m_settling = busy(m_tts) || g_stopDue;
        if (m_settling)
            stopShared(m_tts);
    }
    if (m_settling) {
        m_deferred = text;
        return;
    }
    if (m_tts->state() == QTextToSpeech::Error || g_fliteFailed) {
        // A voice that failed once (no sound device, a broken stream) stays failed and would never answer.
        QTimer::singleShot(0, this, [this] {
            const TtsFailure why = failure();
            emit failed(why.message, why.kind);
        });
        return;
    }
    say(m_tts, text);
}

void QtSystemSynthesiser::stop()
{
    m_deferred.reset();
    if (g_fliteVoice != this)
        return; // not this engine's to stop
    if (busy(m_tts))
        m_stopAsked = true;
    stopShared(m_tts);
}

void QtSystemSynthesiser::setLanguage(const QString &tag)
{
    QString t = tag;
    t.replace(QLatin1Char('-'), QLatin1Char('_'));
    m_tts->setLocale(QLocale(t));
}

void QtSystemSynthesiser::setVoice(const QString &name, const QString &locale)
{
    QString l = locale;
    l.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QLocale wanted(l);
    const QList<QVoice> all = m_tts->availableVoices();
    for (const QVoice &voice : all) {
        if (voice.name() == name && (locale.isEmpty() || voice.locale() == wanted)) {
            m_tts->setVoice(voice);
            return;
        }
    }
    // The voice belongs to another locale: switch to it, then look again.
    if (!locale.isEmpty() && m_tts->locale() != wanted) {
        m_tts->setLocale(wanted);
        for (const QVoice &voice : m_tts->availableVoices()) {
            if (voice.name() == name) {
                m_tts->setVoice(voice);
                return;
            }
        }
    }
}

void QtSystemSynthesiser::setPitch(double pitch)
{
    m_tts->setPitch(signedPitch(pitch));
}

void QtSystemSynthesiser::setRate(double rate)
{
    m_tts->setRate(signedRate(rate));
}

QCoro::Task<QList<QVariantMap>> QtSystemSynthesiser::voices()
{
    // The plugin answers from the list it read when it started.
    QList<QVariantMap> out;
    const QLocale before = m_tts->locale();
    for (const QLocale &locale : m_tts->availableLocales()) {
        m_tts->setLocale(locale);
        for (const QVoice &voice : m_tts->availableVoices()) {
            const QString gender = voice.gender() == QVoice::Male     ? QStringLiteral("male")
                                   : voice.gender() == QVoice::Female ? QStringLiteral("female")
                                                                      : QString();
            out.append(QVariantMap{{QStringLiteral("name"), voice.name()},
                                   {QStringLiteral("locale"), voice.locale().bcp47Name()},
                                   {QStringLiteral("gender"), gender},
                                   {QStringLiteral("quality"), QString()}});
        }
    }
    m_tts->setLocale(before);
    co_return out;
}
