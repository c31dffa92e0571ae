#include "features/tts/data/qt_system_synthesiser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTextToSpeech>
#include <QTimer>
#include <QVoice>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kProbeLimitMs = 5000;
// A synthesiser stopped mid-utterance is given this long after it reports ready before it is deleted, so the
// plugin's thread has left its last buffer.
constexpr int kSettleMs = 200;
int g_retired = 0;
// Flite is not safe to run twice at once, and its plugin thread keeps synthesising a stopped utterance for a
// while: the run keeps one flite synthesiser, shared by every system engine that speaks through flite, so no
// two flite threads ever run and none is destroyed mid-utterance. Its notifications go to the engine that
// spoke last (`g_fliteVoice`).
QTextToSpeech *g_flite = nullptr;
const QObject *g_fliteVoice = nullptr;
// Qt's flite plugin, once its audio stream broke, goes on synthesising into a sink it tears down, and a new
// utterance handed to it then re-enters the synthesiser and crashes: a flite voice that failed is not asked
// to speak again in this run; every later utterance fails at once with the error it gave.
QString g_fliteFailed;

QString describeErrno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

qint64 remaining(const QElapsedTimer &since, int limitMs) { return std::max<qint64>(0, limitMs - since.elapsed()); }

// One question over the daemon's socket: a client name (SSIP "SET SELF CLIENT_NAME"), then "QUIT". The daemon
// answers the first with a 2xx line.
QString askSpeechDispatcher(const QString &path, const QElapsedTimer &since, int limitMs, bool *absent)
{
    *absent = false;
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (native.size() >= qsizetype(sizeof address.sun_path))
        return QStringLiteral("socket path too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return QStringLiteral("no socket: ") + describeErrno(errno);
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        *absent = errno == ENOENT || errno == ECONNREFUSED;
        return QStringLiteral("no daemon on ") + path + QStringLiteral(" (") + describeErrno(errno) + QLatin1Char(')');
    }
    const QByteArray question = "SET SELF CLIENT_NAME velmora:probe:main\r\nQUIT\r\n";
    qsizetype sent = 0;
    QByteArray answer;
    while (!answer.contains('\n')) {
        pollfd wait{fd, short(sent < question.size() ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&wait, 1, int(remaining(since, limitMs)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return QStringLiteral("speech-dispatcher does not answer within %1 s").arg(limitMs / 1000.0);
        if (sent < question.size()) {
            const ssize_t n = ::send(fd, question.constData() + sent, size_t(question.size() - sent), MSG_NOSIGNAL);
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return QStringLiteral("speech-dispatcher closed its socket: ") + describeErrno(errno);
            sent += std::max<ssize_t>(n, 0);
            continue;
        }
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            return QStringLiteral("speech-dispatcher closed its socket without answering");
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return QStringLiteral("speech-dispatcher socket: ") + describeErrno(errno);
        if (n > 0)
            answer.append(buffer, n);
    }
    const QByteArray line = answer.left(answer.indexOf('\n')).trimmed();
    if (!line.startsWith('2'))
        return QStringLiteral("speech-dispatcher refused: ") + QString::fromUtf8(line.left(80));
    return {};
}

bool busy(const QTextToSpeech *tts)
{
    return tts->state() == QTextToSpeech::Speaking || tts->state() == QTextToSpeech::Paused;
}

// A synthesiser that is speaking is stopped and deleted only once it has settled; one at rest goes at once.
// The run's flite synthesiser is stopped and kept for the next engine.
void retire(QTextToSpeech *tts, QObject *user)
{
    QObject::disconnect(tts, nullptr, user, nullptr);
    if (tts == g_flite) {
        if (g_fliteVoice == user) {
            g_fliteVoice = nullptr;
            if (busy(tts))
                tts->stop();
        }
        return;
    }
    QObject::disconnect(tts, nullptr, nullptr, nullptr);
    tts->setParent(nullptr);
    if (!busy(tts)) {
        delete tts;
        return;
    }
    ++g_retired;
    QObject::connect(tts, &QObject::destroyed, [] { --g_retired; });
    QObject::connect(tts, &QTextToSpeech::stateChanged, tts, [tts](QTextToSpeech::State now) {
        if (now == QTextToSpeech::Ready || now == QTextToSpeech::Error)
            QTimer::singleShot(kSettleMs, tts, [tts] { tts->deleteLater(); });
    });
    tts->stop();
}

} // namespace

QString QtSystemSynthesiser::speechDispatcherSocket()
{
    const QString address = qEnvironmentVariable("SPEECHD_ADDRESS").trimmed();
    if (!address.isEmpty()) {
        if (!address.startsWith(QLatin1String("unix_socket")))
            return {};
        const qsizetype colon = address.indexOf(QLatin1Char(':'));
        if (colon > 0 && colon + 1 < address.size())
            return address.mid(colon + 1);
    }
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = qEnvironmentVariable("XDG_CACHE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    return base + QStringLiteral("/speech-dispatcher/speechd.sock");
}

QString QtSystemSynthesiser::probeSpeechDispatcher(int limitMs, QString socketPath, bool spawn)
{
    if (socketPath.isEmpty())
        socketPath = speechDispatcherSocket();
    if (socketPath.isEmpty())
        return {}; // a network address: Qt's plugin asks it itself
    QElapsedTimer since;
    since.start();
    bool absent = false;
    QString why = askSpeechDispatcher(socketPath, since, limitMs, &absent);
    if (why.isEmpty() || !absent || !spawn)
        return why;
    // No daemon yet: start one as the session's first client would, then ask again until the limit.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher"));
    if (program.isEmpty())
        return why;
    QProcess daemon;
    daemon.start(program, {QStringLiteral("--spawn"), QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                          QStringLiteral("--socket-path"), socketPath});
    if (!daemon.waitForFinished(int(remaining(since, limitMs)))) {
        daemon.kill();
        daemon.waitForFinished(500);
    }
    while (remaining(since, limitMs) > 0) {
        why = askSpeechDispatcher(socketPath, since, limitMs, &absent);
        if (why.isEmpty() || !absent)
            return why;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return why + QStringLiteral(", and none came up within %1 s").arg(limitMs / 1000.0);
}

int QtSystemSynthesiser::retiredCount() { return g_retired + (g_flite && !g_fliteVoice && busy(g_flite) ? 1 : 0); }

bool QtSystemSynthesiser::settleRetired(int limitMs)
{
    QElapsedTimer since;
    since.start();
    while (retiredCount() > 0 && since.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return retiredCount() == 0;
}

std::unique_ptr<QtSystemSynthesiser> QtSystemSynthesiser::create(QString *why, const QStringList &backends)
{
    const QStringList engines = QTextToSpeech::availableEngines();
    QStringList passed;
    for (const QString &name : backends) {
        if (!engines.contains(name)) {
            passed.append(name + QStringLiteral(": no Qt plugin"));
            continue;
        }
        if (name == QLatin1String("speechd")) {
            if (const QString silent = probeSpeechDispatcher(kProbeLimitMs); !silent.isEmpty()) {
                passed.append(QStringLiteral("speechd: ") + silent);
                continue;
            }
        }
        const bool flite = name == QLatin1String("flite");
        QTextToSpeech *tts = flite ? g_flite : nullptr;
        if (!tts) {
            tts = new QTextToSpeech(name);
            if (tts->state() == QTextToSpeech::Error) {
                passed.append(name + QStringLiteral(": ") + (tts->errorString().isEmpty() ? QStringLiteral("error") : tts->errorString()));
                delete tts;
                continue;
            }
            if (flite && !g_flite)
                g_flite = tts;
        }
        if (why)
            *why = passed.join(QStringLiteral("; "));
        return std::unique_ptr<QtSystemSynthesiser>(new QtSystemSynthesiser(tts, name));
    }
    if (why) {
        *why = passed.join(QStringLiteral("; "));
        if (engines.isEmpty())
            *why += QStringLiteral(" (Qt has no speech plugin)");
    }
    return nullptr;
}

QtSystemSynthesiser::QtSystemSynthesiser(QTextToSpeech *tts, QString backend) : m_tts(tts), m_backend(std::move(backend))
{
    m_lastState = shared() ? int(QTextToSpeech::Ready) : int(m_tts->state());
    connect(m_tts, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) { onState(int(state)); });
    connect(m_tts, &QTextToSpeech::errorOccurred, this, [this](QTextToSpeech::ErrorReason, const QString &text) { m_lastError = text; });
}

QtSystemSynthesiser::~QtSystemSynthesiser()
{
    retire(m_tts, this);
}

bool QtSystemSynthesiser::isSpeaking() const
{
    return busy(m_tts) && (!shared() || g_fliteVoice == this);
}

bool QtSystemSynthesiser::shared() const
{
    return m_tts == g_flite;
}

QString QtSystemSynthesiser::engineName() const
{
    return m_backend == QLatin1String("speechd") ? QStringLiteral("speech-dispatcher") : m_backend;
}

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
    if (shared() && g_fliteVoice != this)
        return; // another engine's utterance
    if (m_settling) {
        if (state == QTextToSpeech::Speaking || state == QTextToSpeech::Paused)
            return;
        m_settling = false;
        m_lastState = state;
        if (m_deferred)
            m_tts->say(*std::exchange(m_deferred, std::nullopt));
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
            if (shared() && g_fliteFailed.isEmpty())
                g_fliteFailed = errorText();
            emit failed(errorText());
        });
    }
}

QString QtSystemSynthesiser::errorText() const
{
    if (shared() && !g_fliteFailed.isEmpty())
        return g_fliteFailed;
    if (!m_tts->errorString().isEmpty())
        return m_tts->errorString();
    return m_lastError.isEmpty() ? QStringLiteral("speech backend error") : m_lastError;
}

void QtSystemSynthesiser::speak(const QString &text)
{
    if (shared() && g_fliteVoice != this) {
        // The shared flite synthesiser changes hands: an utterance of the engine that had it is cut short, and
        // this one waits until the synthesiser has settled.
        auto *previous = const_cast<QtSystemSynthesiser *>(static_cast<const QtSystemSynthesiser *>(g_fliteVoice));
        g_fliteVoice = this;
        m_lastState = QTextToSpeech::Ready;
        if (previous && previous->m_lastState == QTextToSpeech::Speaking) {
            previous->m_lastState = QTextToSpeech::Ready;
            emit previous->cancelled();
        }
        m_settling = busy(m_tts);
        if (m_settling)
            m_tts->stop();
    }
    if (m_settling) {
        m_deferred = text;
        return;
    }
    if (m_tts->state() == QTextToSpeech::Error || (shared() && !g_fliteFailed.isEmpty())) {
        // A backend that failed once (no audio device, a lost daemon, flite's broken stream) stays failed and
        // would never answer.
        QTimer::singleShot(0, this, [this] { emit failed(errorText()); });
        return;
    }
    m_tts->say(text);
}

void QtSystemSynthesiser::stop()
{
    m_deferred.reset();
    if (shared() && g_fliteVoice != this)
        return; // not this engine's to stop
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
