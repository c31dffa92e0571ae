/*
 * Adapts the audiobook engine to the interfaces for beds and for effects. A bed turns its source
 * into a local file, opens it and then plays it, and keeps its own playing flag, which start,
 * pause, completion and errors update. An effect is opened first and played by a separate call,
 * which leaves room to set its gain or read its length in between.
 */
#include "features/ambience/player/engine_bed_audio.h"

#include "core/state/owner_guard.h"
#include "features/audiobooks/player/audiobook_player.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {

// The folder is made at the first call, so a run without built-in tracks creates none.
QString resourceCopyDir()
{
    // Owner-only, a fresh name per run, removed when the process ends.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/velmora-ambience-XXXXXX"));
    return dir.path();
}

}  // namespace

EngineBedAudio::EngineBedAudio(QObject *parent) : BedAudio(parent), m_player(std::make_unique<EngineAudiobookPlayer>())
{
    connect(m_player.get(), &AudiobookPlayer::completed, this, [this] {
        // Cleared before the signal goes out, so a handler that asks playing() already gets false.
        m_playing = false;
        emit completed();
    });
    connect(m_player.get(), &AudiobookPlayer::playbackError, this, [this] { m_playing = false; });
}

EngineBedAudio::~EngineBedAudio() = default;

QString EngineBedAudio::playableFile(const QString &source)
{
    if (!source.startsWith(QLatin1String(":/")))
        return QFileInfo(source).absoluteFilePath();
    static QHash<QString, QString> copies;
    // The copy is looked for on disk as well, because temporary files can vanish during a long
    // run; it is then made again.
    if (const auto it = copies.constFind(source); it != copies.constEnd() && QFileInfo::exists(*it))
        return *it;
    const QString dir = resourceCopyDir();
    // QTemporaryDir gives an empty path when the folder could not be created.
    if (dir.isEmpty())
        throw std::runtime_error("no private folder for the built-in tracks");
    const QString target = dir + QLatin1Char('/') + QFileInfo(source).fileName();
    // QFile::copy does not overwrite, so a leftover file would make it fail.
    QFile::remove(target);
    if (!QFile::copy(source, target))
        throw std::runtime_error(("the built-in track " + source + " could not be copied").toStdString());
    copies.insert(source, target);
    return target;
}

QCoro::Task<> EngineBedAudio::start(QString source, bool loop)
{
    const OwnerGuard self(this);
    const QString file = playableFile(source);
    // Stays false until the file is open: when opening throws, the bed does not count as playing.
    m_playing = false;
    AudiobookPart part;
    part.path = file;
    // Set before the load, while the engine is idle: once the file is open it is busy starting the output.
    m_player->setLoopOne(loop);
    auto opening = m_player->open({part}, 0);
    co_await opening;
    // The bed may have been destroyed during the wait, and its members with it.
    if (!self)
        co_return;
    m_player->play();
    m_playing = true;
}

void EngineBedAudio::setLooping(bool loop) { m_player->setLoopOne(loop); }

void EngineBedAudio::setGain(double gain) { m_player->setGain(gain); }

void EngineBedAudio::pause()
{
    m_player->pause();
    m_playing = false;
}

std::optional<qint64> EngineBedAudio::durationMs() const { return m_player->durationMs(); }

EngineEffectPlayer::EngineEffectPlayer(QObject *parent)
    : EffectPlayer(parent), m_player(std::make_unique<EngineAudiobookPlayer>())
{
}

EngineEffectPlayer::~EngineEffectPlayer() = default;

QCoro::Task<> EngineEffectPlayer::load(QString path)
{
    AudiobookPart part;
    part.path = QFileInfo(path).absoluteFilePath();
    auto opening = m_player->open({part}, 0);
    co_await opening;
}

void EngineEffectPlayer::setGain(double gain) { m_player->setGain(gain); }

std::optional<qint64> EngineEffectPlayer::durationMs() const { return m_player->durationMs(); }

void EngineEffectPlayer::play() { m_player->play(); }
