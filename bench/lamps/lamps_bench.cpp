// One frame of the reader globe over the shipped world (the folded grid): projecting every dot and building the
// frame's mesh with 60 lit countries and their chips, and with 12 circle lamps, beside projecting the same dots
// and drawing them with QPainter::drawPoints into an image of the same size.

#include "features/lamps/globe/globe_frame.h"
#include "features/lamps/presentation/providers/lamps_providers.h"

#include "bench_run.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {
const QSizeF kBox(800, 800);

LampCounts sixtyCountries(const WorldDots &world)
{
    LampCounts counts;
    const QStringList codes = world.countryCodes();
    for (int i = 0; i < codes.size() && counts.size() < 60; i += 3)
        counts.append({codes[i], 5 + (i * 37) % 400});
    return counts;
}

GlobeFrameInput input(double lon)
{
    GlobeFrameInput in;
    in.size = kBox;
    in.lon = lon;
    in.tilt = 20;
    in.time = 3;
    in.labels = true;
    in.home = QStringLiteral("DE");
    in.homeLit = true;
    return in;
}

const GlobeInk kInk(QColor(0xFF141312), true, false, QColor(0x61EDEAE3), QColor(0xFFEDEAE3));

void BM_GlobeFrame(benchmark::State &state)
{
    const WorldDots &world = LampAssets::instance().worldDots();
    GlobeData data(world, sixtyCountries(world));
    GlobeFrameBuilder builder(kInk);
    GlobeFrame frame;
    double lon = 0;
    for (auto _ : state) {
        builder.build(data, input(lon), frame);
        benchmark::DoNotOptimize(frame.vertices.data());
        lon += 1;
    }
    state.counters["dots"] = double(world.grid.dots.size());
    state.counters["lit"] = double(data.litDots.size());
    state.counters["vertices"] = double(frame.vertices.size());
}

void BM_GlobeFrameLamps(benchmark::State &state)
{
    const WorldDots &world = LampAssets::instance().worldDots();
    GlobeData data(world, {});
    GlobeFrameBuilder builder(kInk);
    GlobeFrame frame;
    GlobeFrameInput in = input(0);
    const QStringList codes = world.countryCodes();
    for (int i = 0; i < 12; ++i)
        in.lamps.append(GlobeLamp{QStringLiteral("Reader %1").arg(i), codes[(i * 17) % codes.size()], i % 3 != 0});
    for (auto _ : state) {
        builder.build(data, in, frame);
        benchmark::DoNotOptimize(frame.vertices.data());
        in.lon += 1;
    }
}

void BM_DrawPoints(benchmark::State &state)
{
    const WorldDots &world = LampAssets::instance().worldDots();
    GlobeData data(world, sixtyCountries(world));
    QImage image(kBox.toSize(), QImage::Format_ARGB32_Premultiplied);
    std::vector<QPointF> points(data.xs.size());
    QPen pen(QColor(0x45EDEAE3), 2.2);
    pen.setCapStyle(Qt::RoundCap);
    double lon = 0;
    for (auto _ : state) {
        GlobeFrameBuilder::project(data, GlobeGeo(kBox, lon, 20, 1));
        size_t n = 0;
        for (size_t i = 0; i < data.xs.size(); ++i)
            if (data.zs[i] >= 0.02)
                points[n++] = QPointF(data.xs[i], data.ys[i]);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(pen);
        painter.drawPoints(points.data(), int(n));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
        lon += 1;
    }
}
} // namespace

BENCHMARK(BM_GlobeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GlobeFrameLamps)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DrawPoints)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv, {{"BM_GlobeFrame", "BM_DrawPoints", 3.0}, {"BM_GlobeFrameLamps", "BM_DrawPoints", 3.0}});
}
