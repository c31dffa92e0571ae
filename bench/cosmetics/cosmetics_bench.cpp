// Drawing a moving avatar frame from its sprite step against painting it as vector art at the same size, and a
// still name effect from its rest-frame picture against painting it directly. The picture store there is the
// in-memory one the tests use, so the figures are the painters' own cost.
//
// Then, under xvfb-run, the frame work of a list of 30 comment tiles scrolling, each header with a moving frame
// and a name effect at the full name-effect level and 30 ticks a second on the cosmetics clock, drawn from the
// application's own byte-budgeted caches (BM_CommentHeadersDecorated), beside the same list with plain names and
// bare emoji avatars (BM_CommentHeadersPlain). Each frame's update and scene-graph sync on the basic render loop
// is timed (see bench_frames.h). Counters: work_p50_ms, work_p95_ms, frames, and the presented interval for
// reference. Nothing feeds the governors frame timings here, so the level and the rate cannot step down while
// the list is measured.
#include "app/qml_modules.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/clocks/cosmetics_clocks.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/painting/cached_pictures.h"
#include "features/cosmetics/painting/frame_painter.h"
#include "features/cosmetics/painting/name_effect.h"
#include "features/cosmetics/painting/name_effect_painter.h"
#include "features/cosmetics_paint/memory_pictures.h"
#include "l10n/localizations.h"
#include "shared/components/ui_switches.h"
#include "support/temp_data_dir.h"

#include "bench_comment_list.h"
#include "bench_frames.h"
#include "bench_run.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQuickStyle>

#include <benchmark/benchmark.h>

#include <cmath>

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

constexpr int kHeaders = 30;
constexpr int kRunMs = 8000;
// A steady scroll of 1,200 px/s down the list and back up, so every header is drawn several times in a run and
// the six moving slots of the cosmetics clock change hands.
constexpr double kScrollPxPerMs = 1.2;

// The application as the comment list sees it: the QML modules, a data folder and scope of its own, the
// clocks at the full level and the top frame rate, the painters on the real caches.
struct HeaderEnv {
    HeaderEnv()
    {
        QQuickStyle::setStyle(QStringLiteral("Material"));
        registerQmlModules();
        CurrentLocalizations::instance().setChosenLanguage(QStringLiteral("en"));
        UiSwitches::instance().setAnimationsDisabled(false);
        CosmeticsClocks &clocks = CosmeticsClocks::instance();
        // A machine with room for the richest decorations, whatever this one reports.
        const auto roomy = [] { return std::optional<qint64>(16 * 1024); };
        clocks.nameEffectLevel().setRamSource(roomy);
        clocks.cosmeticsFrameRate().setRamSource(roomy);
        clocks.applyLifecycle(DecorationLifecycle::resumed);
        useCachedCosmeticPictures();
    }
    TempDataDir data;
    ScopedAppScope scope;
};

QVariantList headerComments(bool decorated)
{
    QStringList frames;
    for (const QString &id : knownFrameIds())
        if (CosmeticFramePainter::moves(id))
            frames.append(id);
    QVariantList out;
    for (int i = 0; i < kHeaders; ++i) {
        QVariantMap author{{QStringLiteral("rank"), 0}, {QStringLiteral("level"), 1 + i % 9}};
        if (decorated) {
            author.insert(QStringLiteral("frame"), frames.at(i % frames.size()));
            author.insert(QStringLiteral("effect"), name_effects::id(name_effects::at(i % name_effects::kCount)));
        }
        out.append(QVariantMap{
            {QStringLiteral("id"), QStringLiteral("c%1").arg(i)},
            {QStringLiteral("nickname"),
             QStringLiteral("%1 of the bridges %2").arg(i % 2 ? QStringLiteral("Lantern") : QStringLiteral("Reader")).arg(i)},
            {QStringLiteral("avatarEmoji"), i % 2 ? QStringLiteral("🦊") : QStringLiteral("🐙")},
            {QStringLiteral("timeLabel"), QStringLiteral("%1h ago").arg(1 + i % 23)},
            {QStringLiteral("body"), QStringLiteral("The ferry scenes mirror the opening chapter.")},
            {QStringLiteral("userId"), QStringLiteral("user-%1").arg(i)},
            {QStringLiteral("author"), author}});
    }
    return out;
}

void scrollHeaders(benchmark::State &state, bool decorated)
{
    static HeaderEnv env;
    CosmeticsClocks &clocks = CosmeticsClocks::instance();
    if (!waitForReady(state, [&] {
            return clocks.nameEffectLevel().level() == NameEffectLevel::full && clocks.cosmeticsFrameRate().rate() == 30;
        }, 5000, "the decorations never reached the full level at 30 ticks a second"))
        return;
    const QVariantList comments = headerComments(decorated);
    for (auto _ : state) {
        const CommentListWindow shown = showCommentList(state, comments, 1600);
        if (!shown.root)
            return;
        const FrameStats stats = measureFrames(shown.window, kRunMs, [&shown](qint64 ms) {
            QQuickItem *list = shown.list;
            const double range = std::max(1.0, list->property("contentHeight").toDouble() - list->height());
            const double travelled = std::fmod(ms * kScrollPxPerMs, 2 * range);
            list->setProperty("contentY", travelled <= range ? travelled : 2 * range - travelled);
        });
        // The decorated headers hold both clocks while shown and the plain ones neither, else the two lists
        // measured something else.
        const bool cosmetics = clocks.cosmeticsClock().holderCount() > 0;
        const bool names = clocks.nameEffectClock().holderCount() > 0;
        if (cosmetics != decorated || names != decorated) {
            state.SkipWithError(decorated ? "a decoration held no clock" : "a plain header held a clock");
            return;
        }
        if (!reportFrames(state, stats))
            break;
    }
}

void BM_CommentHeadersDecorated(benchmark::State &state) { scrollHeaders(state, true); }
void BM_CommentHeadersPlain(benchmark::State &state) { scrollHeaders(state, false); }

} // namespace

BENCHMARK(BM_FrameFromSprite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameVector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameFromRestFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NameDirect)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommentHeadersDecorated)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CommentHeadersPlain)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    // The sprite cache must draw a moving frame at least five times faster than the vector art; a decorated
    // list of headers must keep its frames' work within one 60 Hz frame at the 95th percentile.
    return runBenchmarks(argc, argv,
                         {{"BM_FrameFromSprite", "BM_FrameVector", 0.2},
                          {"BM_NameFromRestFrame", "BM_NameDirect", 0},
                          {"BM_CommentHeadersDecorated", "", 16.7, "work_p95_ms"},
                          {"BM_CommentHeadersPlain", "", 16.7, "work_p95_ms"},
                          {"BM_CommentHeadersDecorated", "BM_CommentHeadersPlain", 0, "work_p95_ms"}});
}
