// One frame of the reader globe over the shipped world (the folded grid): projecting every dot and building the
// frame's mesh with 60 lit countries and their chips, and with 12 circle lamps, beside projecting the same dots
// and drawing them with QPainter::drawPoints into an image of the same size; and the globe in a window turning and
// flying for 10 s, the time each frame takes.

#include "features/lamps/globe/globe_frame.h"
#include "features/lamps/presentation/providers/lamps_providers.h"

#include "features/lamps/globe/lamp_globe.h"

#include "bench_run.h"
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>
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
// The globe in a window for 10 s, turning and flying to another country every 2 s: the time each frame takes
// from the start of its synchronisation to the end of its rendering, p95 and mean (the mesh itself is built
// before, on the ticker's turn: BM_GlobeFrame).
void BM_GlobeTurningAndFlying(benchmark::State &state)
{
    QQuickWindow window;
    window.resize(800, 800);
    auto *globe = new LampGlobe(window.contentItem());
    globe->setSize(QSizeF(800, 800));
    globe->setForeground(QColor(0xFFEDEAE3));
    globe->setBackground(QColor(0xFF141312));
    const WorldDots &world = LampAssets::instance().worldDots();
    globe->setCounts(sixtyCountries(world));
    globe->setHomeText(QStringLiteral("DE"));
    globe->setHomeLit(true);
    globe->setLabels(true);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        state.SkipWithError("no window");
        return;
    }
    std::vector<double> frames;
    QElapsedTimer clock;
    qint64 began = -1;
    QObject::connect(&window, &QQuickWindow::beforeSynchronizing, &window, [&] { began = clock.nsecsElapsed(); }, Qt::DirectConnection);
    QObject::connect(&window, &QQuickWindow::afterRendering, &window, [&] {
        if (began >= 0)
            frames.push_back((clock.nsecsElapsed() - began) / 1e6);
        began = -1;
    }, Qt::DirectConnection);
    const QStringList targets{"BR", "JP", "US", "IN", "DE"};
    for (auto _ : state) {
        clock.start();
        for (int second = 0; second < 10; second += 2) {
            globe->face(targets[(second / 2) % targets.size()]);
            QTest::qWait(2000);
        }
    }
    if (frames.empty()) {
        state.SkipWithError("no frames");
        return;
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double f : frames)
        sum += f;
    state.counters["frames"] = double(frames.size());
    state.counters["p95_ms"] = sorted[size_t(0.95 * double(sorted.size() - 1))];
    state.counters["mean_ms"] = sum / double(frames.size());
    state.counters["software"] = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? 1 : 0;
}
} // namespace

BENCHMARK(BM_GlobeFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GlobeFrameLamps)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DrawPoints)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GlobeTurningAndFlying)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Off screen unless a display is given (the frame times are taken under xvfb-run).
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return runBenchmarks(argc, argv, {{"BM_GlobeFrame", "BM_DrawPoints", 3.0}, {"BM_GlobeFrameLamps", "BM_DrawPoints", 3.0},
                                             {"BM_GlobeTurningAndFlying", "", 16.7, "p95_ms"}});
}
