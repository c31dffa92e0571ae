// Drawing a moving avatar frame from its sprite step against painting it as vector art at the same size, and a
// still name effect from its rest-frame picture against painting it directly. The picture store is the
// in-memory one the tests use, so the figures are the painters' own cost.
#include "bench_run.h"
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/name_effect_painter.h"
#include "features/cosmetics_paint/memory_pictures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

MemoryPictures g_pictures;

// A comment header's avatar: 40 logical pixels at a ratio of 2.
void paintFrame(benchmark::State &state, int spriteSteps)
{
    QImage target(80, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    painter.scale(2, 2);
    CosmeticFramePainter::setSpriteSource(&g_pictures);
    int tick = 0;
    for (auto _ : state) {
        const double t = (tick++ % 64) / 64.0;
        CosmeticFramePainter frame("frame_xmas_2026", false, false, false, [t] { return t; }, spriteSteps, 2);
        frame.paint(painter, QSizeF(40, 40));
    }
    CosmeticFramePainter::setSpriteSource(nullptr);
}

void BM_FrameFromSprite(benchmark::State &state) { paintFrame(state, 64); }
void BM_FrameVector(benchmark::State &state) { paintFrame(state, 0); }

void paintName(benchmark::State &state, bool cached)
{
    QImage target(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    NameEffectPainter::setImageSource(cached ? &g_pictures : nullptr);
    NameTextLayout layout;
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(15);
    for (auto _ : state) {
        NameEffectPainter::Inputs in;
        in.effect = NameEffect::celestial;
        in.level = NameEffectLevel::full;
        in.layout = &layout;
        in.text = QStringLiteral("Moonlit reader");
        in.font = font;
        in.devicePixelRatio = 2;
        NameEffectPainter(in).paint(painter, QSizeF(160, 20));
    }
    NameEffectPainter::setImageSource(nullptr);
}

void BM_NameFromRestFrame(benchmark::State &state) { paintName(state, true); }
void BM_NameDirect(benchmark::State &state) { paintName(state, false); }

} // namespace

BENCHMARK(BM_FrameFromSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameFromRestFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The sprite cache must draw a moving frame at least five times faster than the vector art.
    return runBenchmarks(argc, argv,
                         {{"BM_FrameFromSprite", "BM_FrameVector", 0.2}, {"BM_NameFromRestFrame", "BM_NameDirect", 0}});
}
