/*
 * Turns an effect name into a playable file. resolve() answers from its cache, else asks find()
 * for the name itself and then for its alias; find() prefers a user's file and otherwise
 * synthesises the sound and writes it to the cache folder. Failures inside find() are logged and
 * become a miss, so a missing folder or a full disk silences an effect without an exception
 * reaching the caller of resolve().
 */
#include "features/ambience/data/sfx_library.h"

#include "core/logging/log.h"
#include "features/ambience/domain/sfx_synthesis.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QString kSfxTag = QStringLiteral("SfxLibrary");

}  // namespace

SfxLibrary::SfxLibrary(DirSource supportDir, DirSource cacheDir)
    : m_supportDir(std::move(supportDir)), m_cacheDir(std::move(cacheDir))
{
}

// Followed one step only: resolve() does not look up the alias of an alias. A user's own
// "explosion" file still wins, since "thunder" is tried only after "explosion" itself gave
// nothing.
std::optional<QString> SfxLibrary::aliasOf(const QString &name)
{
    static const QHash<QString, QString> aliases{
        {QStringLiteral("explosion"), QStringLiteral("thunder")}, {QStringLiteral("roar"), QStringLiteral("thunder")},
        {QStringLiteral("arrow"), QStringLiteral("whoosh")},      {QStringLiteral("sword_draw"), QStringLiteral("whoosh")},
        {QStringLiteral("door_open"), QStringLiteral("knock")},   {QStringLiteral("door_slam"), QStringLiteral("knock")},
        {QStringLiteral("punch"), QStringLiteral("knock")},       {QStringLiteral("chime"), QStringLiteral("chime")},
    };
    const auto it = aliases.constFind(name);
    return it == aliases.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

QString SfxLibrary::defaultCacheDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/sfx_v1");
    if (!QDir().mkpath(dir))
        throw std::runtime_error(("the folder " + dir + " could not be made").toStdString());
    // Owner-only: nobody else can put a file under the names the library reuses.
    if (!QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw std::runtime_error(("the folder " + dir + " could not be made private").toStdString());
    // mkpath succeeds for a folder that was already there, so its owner is checked here as well.
    const QFileInfo info(dir);
    if (info.isSymLink() || info.ownerId() != uint(::getuid()))
        throw std::runtime_error(("the folder " + dir + " is not the user's own").toStdString());
    return dir;
}

QCoro::Task<std::optional<SfxResolution>> SfxLibrary::resolve(QString name)
{
    // Tests the iterator, not the value: a stored nullopt is a remembered miss and must not start
    // another search.
    if (const auto it = m_cache.constFind(name); it != m_cache.constEnd())
        co_return *it;
    std::optional<SfxResolution> found = find(name);
    // A name without an alias becomes an empty string, which find() turns down at once.
    if (!found)
        found = find(aliasOf(name).value_or(QString()));
    // Stored under the requested name, so "explosion" keeps its own entry even when the file is
    // that of "thunder".
    m_cache.insert(name, found);
    co_return found;
}

std::optional<SfxResolution> SfxLibrary::find(const QString &name)
{
    // Names come from a chapter's plan: only a plain word may become part of a path.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (name.isEmpty() || !plain.match(name).hasMatch())
        return std::nullopt;
    try {
        const QString user = m_supportDir() + QStringLiteral("/sfx/") + name;
        for (const char *extension : {"m4a", "mp3", "ogg", "wav"}) {
            const QString path = user + QLatin1Char('.') + QLatin1String(extension);
            if (QFileInfo(path).isFile())
                return SfxResolution{std::nullopt, path};
        }
        // Synthesised even when the WAV file exists, because the returned duration is computed
        // from the samples.
        const std::optional<QVector<float>> samples = synthesizeSfx(name);
        if (!samples)
            return std::nullopt;
        const QString path = m_cacheDir() + QStringLiteral("/sfx_v1_") + name + QStringLiteral(".wav");
        // An existing file is reused without comparing its content. If the synthesis of a name
        // changes, the file name or folder must change too, or the old sound plays with the new
        // duration.
        if (!QFileInfo::exists(path)) {
            // QSaveFile writes to a temporary file and puts it in place on commit, so an
            // interrupted write leaves nothing for the exists() test above to accept.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
            file.write(encodeWav(*samples));
            if (!file.flush() || !file.commit())
                throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
        }
        return SfxResolution{sfxDuration(*samples), path};
    } catch (const std::exception &e) {
        logLine(kSfxTag, name + QStringLiteral(" unavailable: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
