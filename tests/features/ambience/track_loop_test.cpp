// The built-in tracks loop without a step: each is played twice through libmpv's own loop (as the bed player
// loops it) into a PCM file, and the step where the end runs into the start must be one the track itself has.
// An encoder codes a loop's edges against silence unless they are given their real neighbours; that decodes as
// a click at every wrap.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "features/audiobooks/player/media_engine_library.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The file played `passes` times, as mono 44.1 kHz float samples.
std::vector<float> playLooped(const QString &file, const QString &pcm, int passes)
{
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses any other number format
    const MediaEngineLibrary *engine = mediaEngineLibrary();
    if (!engine)
        return {};
    mpv_handle *mpv = engine->create();
    if (!mpv)
        return {};
    const QByteArray out = pcm.toUtf8();
    const QByteArray loops = QByteArray::number(passes - 1);
    for (const auto &[name, value] : {std::pair{"vo", "null"}, {"ao", "pcm"}, {"ao-pcm-file", out.constData()},
                                      {"ao-pcm-waveheader", "no"}, {"audio-format", "float"}, {"audio-channels", "mono"},
                                      {"audio-samplerate", "44100"}, {"loop-file", loops.constData()}, {"config", "no"},
                                      {"terminal", "no"}})
        engine->setOptionString(mpv, name, value);
    engine->initialize(mpv);
    const QByteArray path = file.toUtf8();
    const char *load[] = {"loadfile", path.constData(), nullptr};
    engine->command(mpv, load);
    for (;;) {
        const mpv_event *event = engine->waitEvent(mpv, 30);
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN || event->event_id == MPV_EVENT_NONE)
            break;
    }
    engine->terminateDestroy(mpv);
    QFile read(pcm);
    if (!read.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = read.readAll();
    std::vector<float> samples(size_t(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

} // namespace

TEST(AmbienceTracks, TheBuiltInTracksLoopWithoutAStep)
{
    QTemporaryDir dir;
    for (const char *id : {"rain", "wind", "breeze", "fireplace", "forest", "cave"}) {
        const QString file = dir.filePath(QString::fromLatin1(id) + QStringLiteral(".m4a"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(":/assets/ambience/%1.m4a").arg(QLatin1String(id)), file)) << id;
        const std::vector<float> x = playLooped(file, dir.filePath(QString::fromLatin1(id) + QStringLiteral(".pcm")), 2);
        ASSERT_GT(x.size(), 44100u * 100) << id;
        ASSERT_EQ(x.size() % 2, 0u) << id;
        const size_t n = x.size() / 2; // one pass; the second starts at n
        std::vector<float> steps;
        steps.reserve(n);
        for (size_t i = 1; i < n; ++i)
            steps.push_back(std::fabs(x[i] - x[i - 1]));
        std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
        const float usual = steps[steps.size() * 999 / 1000];
        EXPECT_LE(std::fabs(x[n] - x[n - 1]), 2 * usual) << id << ": the wrap steps further than 999 in 1000 of its samples";
    }
}
