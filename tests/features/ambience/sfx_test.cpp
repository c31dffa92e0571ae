/*
 * Checks the sound effects in two stages: synthesis of samples and their WAV encoding, then the
 * library that turns an effect name into a file. The synthesis tests compare exact sample counts,
 * peaks and bytes. The library tests use a fixture with temporary folders and follow the lookup
 * from user files through synthesis and aliases to a remembered result.
 */
#include "core/logging/log.h"
#include "features/ambience/data/sfx_library.h"
#include "features/ambience/domain/sfx_synthesis.h"
#include "support/run_task.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Every name here needs an entry in the `expected` map below, since at() throws for one that is
// missing.
const char *const kSynthesised[] = {"chime", "bell", "sting", "whoosh", "thunder", "wind_gust", "magic", "knock", "heartbeat"};

TEST(SfxSynthesis, EachEffectHasItsLengthPeakAndSilentEnds)
{
    // Sample count and peak for each name. Counts are seconds times 22050: thunder's 2.6 s gives
    // 57330, and knock's 0.75 s gives 16537.5, rounded up to 16538.
    const std::map<QString, std::pair<int, double>> expected{
        {"chime", {30870, 0.8}},   {"bell", {48510, 0.8}},      {"sting", {39249, 0.7}},
        {"whoosh", {19845, 0.7}},  {"thunder", {57330, 0.9}},   {"wind_gust", {44100, 0.6}},
        {"magic", {26460, 0.6}},   {"knock", {16538, 0.8}},     {"heartbeat", {37485, 0.9}},
    };
    for (const char *name : kSynthesised) {
        SCOPED_TRACE(name);
        const std::optional<QVector<float>> samples = synthesizeSfx(QString::fromLatin1(name));
        ASSERT_TRUE(samples);
        const auto [count, peak] = expected.at(QString::fromLatin1(name));
        EXPECT_EQ(samples->size(), count);
        EXPECT_EQ(samples->first(), 0.0f);
        EXPECT_EQ(samples->last(), 0.0f);
        float top = 0;
        for (float v : *samples)
            top = std::max(top, std::abs(v));
        // Scaled to the peak; where the peak falls in the faded ends it is a little lower.
        EXPECT_LE(top, peak + 1e-6);
        EXPECT_GT(top, peak * 0.95);
        // The same name gives the same samples every time.
        EXPECT_EQ(*samples, *synthesizeSfx(QString::fromLatin1(name)));
    }
    EXPECT_FALSE(synthesizeSfx("footsteps"));
    EXPECT_EQ(sfxLength(0.85), 18743);  // halves away from zero
    // 16538 samples at 22050 Hz last 750022.7 µs. The duration comes from the real sample count,
    // not from the nominal 0.75 s.
    EXPECT_EQ(sfxDuration(*synthesizeSfx("knock")), std::chrono::microseconds(750023));
    // The seed is FNV-1a of the UTF-8 name.
    EXPECT_EQ(sfxSeed(""), 0xcbf29ce484222325ULL);
    // One byte takes a single round, which is enough to tell FNV-1a, where the xor comes before
    // the multiplication, from FNV-1.
    EXPECT_EQ(sfxSeed("a"), 0xaf63dc4c8601ec8cULL);
}

TEST(SfxSynthesis, WavLayoutAndTheShortestBuffers)
{
    QVector<float> one{0.5f};
    normalizeSfx(one, 0.8);  // fewer than 2 samples: no fade
    EXPECT_FLOAT_EQ(one[0], 0.8f);
    const QByteArray wav = encodeWav(one);
    // A 44-byte header and one 16-bit sample.
    ASSERT_EQ(wav.size(), 46);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 46 - 8.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 38u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 24), 22050u);
    // Bytes per second: 22050 samples of 2 bytes on one channel.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint16>(wav.constData() + 34), 16u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 2u);
    EXPECT_EQ(qFromLittleEndian<qint16>(wav.constData() + 44), 26214);  // 0.8 × 32767, rounded
    const QByteArray clipped = encodeWav({-3.0f, 1.0f});
    // Samples are clamped to the range -1 to 1 before scaling, so -3 becomes -32767 and the lowest
    // 16-bit value, -32768, is not reached.
    EXPECT_EQ(qFromLittleEndian<qint16>(clipped.constData() + 44), -32767);
    EXPECT_EQ(qFromLittleEndian<qint16>(clipped.constData() + 46), 32767);
    QVector<float> silent(10, 0.0f);
    normalizeSfx(silent, 0.9);
    // With a peak of zero there is nothing to scale by; a division would leave NaN, which does not
    // compare equal to 0.
    EXPECT_EQ(silent, QVector<float>(10, 0.0f));
}

struct Library {
    QTemporaryDir support;
    QTemporaryDir cache;
    int cacheAsked = 0;
    // Declared after the folders and the counter because its callables use them. The counter shows
    // whether a lookup went back to the cache folder.
    SfxLibrary library{[this] { return support.path(); }, [this] {
                           ++cacheAsked;
                           return cache.path();
                       }};
    void userFile(const QString &name)
    {
        QDir().mkpath(support.path() + "/sfx");
        QFile f(support.path() + "/sfx/" + name);
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    std::optional<SfxResolution> resolve(const QString &name) { return runTask(library.resolve(name)); }
};

TEST(SfxLibrary, UserFilesWinThenSynthesisThenAliases)
{
    Library lib;
    lib.userFile("knock.ogg");
    lib.userFile("knock.m4a");
    const std::optional<SfxResolution> knock = lib.resolve("knock");
    ASSERT_TRUE(knock);
    // With two user files for one name the extension decides: .m4a goes before .ogg, though the
    // .ogg was written first.
    EXPECT_TRUE(knock->path.endsWith("/sfx/knock.m4a"));
    // The library gives no length for a user's file, only for effects it synthesises.
    EXPECT_FALSE(knock->duration);

    const std::optional<SfxResolution> slam = lib.resolve("door_slam");  // the alias's user file
    ASSERT_TRUE(slam);
    EXPECT_EQ(slam->path, knock->path);

    const std::optional<SfxResolution> thunder = lib.resolve("explosion");
    ASSERT_TRUE(thunder);
    // "explosion" is an alias, and the file is named after the effect it stands for, so both names
    // share one file.
    EXPECT_EQ(thunder->path, lib.cache.path() + "/sfx_v1_thunder.wav");
    EXPECT_EQ(thunder->duration, std::chrono::microseconds(2600000));
    EXPECT_EQ(QFileInfo(thunder->path).size(), 44 + 2 * 57330);

    // A miss is kept: a file added later is not seen by this library.
    EXPECT_FALSE(lib.resolve("footsteps"));
    lib.userFile("footsteps.wav");
    EXPECT_FALSE(lib.resolve("footsteps"));
    const int asked = lib.cacheAsked;
    // The answer comes from memory: same result, and the cache folder is not asked for again.
    EXPECT_EQ(lib.resolve("explosion"), thunder);
    EXPECT_EQ(lib.cacheAsked, asked);
}

TEST(SfxLibrary, AnExistingFileIsNotRewrittenAndOddNamesResolveToNothing)
{
    Library lib;
    {
        QFile f(lib.cache.path() + "/sfx_v1_knock.wav");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("planted");
    }
    const std::optional<SfxResolution> slam = lib.resolve("door_slam");
    ASSERT_TRUE(slam);
    // The length is that of the synthesised samples, whatever the file on disk holds.
    EXPECT_EQ(slam->duration, sfxDuration(*synthesizeSfx("knock")));
    QFile f(slam->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "planted");
    EXPECT_FALSE(lib.resolve("../knock"));
    EXPECT_FALSE(lib.resolve(""));
    // A folder that cannot be had: logged, and the name stays silent.
    SfxLibrary broken([] { return QStringLiteral("/nonexistent"); },
                      []() -> QString { throw std::runtime_error("no cache folder"); });
    // Capturing has to start before the lookup. "magic" can be synthesised, so only the folder
    // stands in its way, and the exception ends as an empty result.
    LogCapture log;
    EXPECT_FALSE(runTask(broken.resolve("magic")));
    EXPECT_TRUE(log.contains("[SfxLibrary] magic unavailable: no cache folder"));
}

TEST(SfxLibrary, TheDefaultFolderIsTheUsersAlone)
{
    // Has to come before the folder is asked for, so that Qt's test locations are used in place of
    // the user's real cache.
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = SfxLibrary::defaultCacheDir();
    EXPECT_EQ(QFileInfo(dir).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
}

}  // namespace
