#include "features/tts/data/qt_system_synthesiser.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace {

// Opening speech-dispatcher blocks until the daemon answers, and a daemon that lost its audio output may never
// answer. It is opened once in a throw-away thread first; only when that comes back within the time limit is it
// opened on the UI thread. A daemon that did not answer is not asked again in this run.
bool speechDispatcherAnswers()
{
    static std::optional<bool> answered;
    if (answered)
        return *answered;
    auto state = std::make_shared<std::atomic<int>>(0); // 0 waiting, 1 ready, 2 failed
    std::thread([state] {
        QTextToSpeech probe(QStringLiteral("speechd"));
        state->store(probe.state() == QTextToSpeech::Error ? 2 : 1);
    }).detach();
    QElapsedTimer waited;
    waited.start();
    while (state->load() == 0 && waited.elapsed() < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    answered = state->load() == 1;
    return *answered;
}

} // namespace

std::unique_ptr<QtSystemSynthesiser> QtSystemSynthesiser::create(QString *why, const QStringList &backends)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    QStringList tried;
    for (const QString &name : backends) {
        if (!engines.contains(name))
            continue;
        if (name == QLatin1String("speechd") && !speechDispatcherAnswers()) {
            tried.append(QStringLiteral("speechd: speech-dispatcher does not answer"));
            continue;
        }
        auto *tts = new QTextToSpeech(name);
        if (tts->state() == QTextToSpeech::Error) {
            tried.append(name + QStringLiteral(": ") + (tts->errorString().isEmpty() ? QStringLiteral("error") : tts->errorString()));
            delete tts;
            continue;
        }
        return std::unique_ptr<QtSystemSynthesiser>(new QtSystemSynthesiser(tts, name));
    }
    if (why) {
        *why = tried.isEmpty() ? QStringLiteral("no plugin of %1 (found: %2)").arg(backends.join(QStringLiteral(", ")))
                                     .arg(engines.isEmpty() ? QStringLiteral("none") : engines.join(QStringLiteral(", ")))
                               : tried.join(QStringLiteral("; "));
    }
    return nullptr;
}

QtSystemSynthesiser::QtSystemSynthesiser(QTextToSpeech *tts, QString backend) : m_tts(tts), m_backend(std::move(backend))
{
    m_tts->setParent(this);
    m_lastState = int(m_tts->state());
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onState(int(state)); });
}

QtSystemSynthesiser::~QtSystemSynthesiser() = default;

double QtSystemSynthesiser::qtRate(double rate)
{
    const double r = std::clamp(rate, 0.1, 1.5);
    return r >= 0.5 ? (r - 0.5) / 1.0 : (r - 0.5) / 0.4;
}

double QtSystemSynthesiser::qtPitch(double pitch)
{
    return std::clamp(std::log2(std::clamp(pitch, 0.5, 2.0)), -1.0, 1.0);
}

void QtSystemSynthesiser::onState(int state)
{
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
        emit failed(m_tts->errorString().isEmpty() ? QStringLiteral("speech backend error") : m_tts->errorString());
    }
}

void QtSystemSynthesiser::speak(const QString &text)
{
    if (m_tts->state() == QTextToSpeech::Error) {
        // A backend that failed once (no audio device, a lost daemon) stays failed and would never answer.
        QTimer::singleShot(0, this, [this] {
            emit failed(m_tts->errorString().isEmpty() ? QStringLiteral("speech backend error") : m_tts->errorString());
        });
        return;
    }
    m_tts->say(text);
}

void QtSystemSynthesiser::stop()
{
    if (m_tts->state() == QTextToSpeech::Speaking || m_tts->state() == QTextToSpeech::Paused)
        m_stopAsked = true;
    m_tts->stop();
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
    m_tts->setPitch(qtPitch(pitch));
}

void QtSystemSynthesiser::setRate(double rate)
{
    m_tts->setRate(qtRate(rate));
}

QList<QVariantMap> QtSystemSynthesiser::voices()
{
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
    return out;
}
