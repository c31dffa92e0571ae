#pragma once

#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

// A playable effect: its file and, for a synthesised one, its length.
struct SfxResolution {
    std::optional<std::chrono::microseconds> duration;
    QString path;
    bool operator==(const SfxResolution &) const = default;
};

// Names the sound of an effect: a file the user put in <support>/sfx/ (m4a, mp3, ogg, then wav) wins, else
// one of the nine syntheses, written once as a WAV file into a private folder; a few names borrow another
// effect. Every answer, a miss included, is kept for the library's life.
class SfxLibrary
{
public:
    // Both return the folder's path; they may throw.
    using DirSource = std::function<QString()>;
    SfxLibrary(DirSource supportDir, DirSource cacheDir);

    QCoro::Task<std::optional<SfxResolution>> resolve(QString name);
    // The uncached look-up of one name (no alias).
    std::optional<SfxResolution> find(const QString &name);

    // The effect used instead of a name that resolves to nothing; none for a name without one.
    static std::optional<QString> aliasOf(const QString &name);
    // A private (0700) folder for the synthesised files, kept across runs, under the user's cache directory.
    static QString defaultCacheDir();

private:
    DirSource m_supportDir;
    DirSource m_cacheDir;
    QHash<QString, std::optional<SfxResolution>> m_cache;
};
