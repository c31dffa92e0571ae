// Pacing of speed reading on the real stage: a chapter played at 600 wpm in a 1200 × 820 window with the ghost
// page, each flash's lateness measured from its deadline to the first swapped frame that shows it, and the drift
// of the last flash. Beside it, a timer re-armed from each firing (the drift a naive player has), a bare
// window flipping one Text at the same deadlines (the floor the window system allows) and the same Text over a
// full-window opaque picture (the floor with a page to composite at every frame). Run under xvfb-run;
// VELMORA_RSVP_FLASHES sets the chapter's length (3,000 flashes by default, about five minutes a side).
#include "bench_frames.h"
#include "core/state/app_scope.h"
#include "features/reader/rsvp/rsvp_controller.h"
#include "features/reader/rsvp/rsvp_document.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

int flashCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VELMORA_RSVP_FLASHES", &ok);
    return ok && n > 10 ? n : 3000;
}

// A chapter of `flashes` words in paragraphs of about eighty, with the punctuation of ordinary prose.
const RsvpDocument &pacedDocument()
{
    static const RsvpDocument doc = [] {
        const QStringList words{QStringLiteral("The"), QStringLiteral("lanterns"), QStringLiteral("of"),
                                QStringLiteral("Veyl"), QStringLiteral("were"), QStringLiteral("lit,"),
                                QStringLiteral("one"), QStringLiteral("by"), QStringLiteral("one."),
                                QStringLiteral("Mara"), QStringLiteral("counted"), QStringLiteral("them;"),
                                QStringLiteral("quietly"), QStringLiteral("again.")};
        QString text;
        const int n = flashCount();
        for (int i = 0; i < n; ++i) {
            text += words.at(i % words.size());
            text += (i % 80 == 79) ? u'\n' : u' ';
        }
        return RsvpDocument::build(text, 1);
    }();
    return doc;
}

constexpr int kRate = 600;

// The deadline of each flash in milliseconds from the start: the player's own schedule without a late timer.
QList<double> deadlines(const RsvpDocument &doc)
{
    QList<double> out;
    double at = 0;
    for (int i = 0; i < doc.size(); ++i) {
        out << at;
        at += rsvpTokenMs(doc, i, kRate, i);
    }
    return out;
}

struct Pacing {
    QList<double> shownAt; // first swap showing each flash, ms from the start; −1 until seen
    QList<double> changedAt; // when the player moved to it (the stage only)
};

void report(benchmark::State &state, const QList<double> &due, const Pacing &p)
{
    QList<double> late;
    for (int i = 0; i < due.size(); ++i)
        if (p.shownAt.at(i) >= 0)
            late << p.shownAt.at(i) - due.at(i);
    if (late.size() < due.size() / 2) {
        state.SkipWithError("fewer than half the flashes reached the screen");
        return;
    }
    state.counters["late_p50_ms"] = framePercentile(late, 0.5);
    state.counters["late_p95_ms"] = framePercentile(late, 0.95);
    state.counters["late_max_ms"] = framePercentile(late, 1.0);
    state.counters["drift_ms"] = std::abs(p.shownAt.last() - due.last());
    state.counters["flashes"] = due.size();
    QList<double> timer;
    for (int i = 0; i < p.changedAt.size(); ++i)
        if (p.changedAt.at(i) >= 0)
            timer << p.changedAt.at(i) - due.at(i);
    if (!timer.isEmpty()) {
        // How much of the lateness is the timer's: the moment the player moved on against the deadline.
        state.counters["timer_late_p50_ms"] = framePercentile(timer, 0.5);
        state.counters["timer_late_p95_ms"] = framePercentile(timer, 0.95);
    }
}

// Marks each flash shown at the first swapped frame after `current()` reached it.
void watchSwaps(QQuickWindow &window, const QElapsedTimer &clock, Pacing &p, std::function<int()> current)
{
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&clock, &p, current] {
        const int index = current();
        const double now = clock.nsecsElapsed() / 1e6;
        for (int i = index; i >= 0 && p.shownAt.at(i) < 0; --i)
            p.shownAt[i] = now;
    }, Qt::DirectConnection);
}

// Turns the event loop (sleeping between events) until `done` holds or the time is up.
void runUntil(std::function<bool()> done, int timeoutMs)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_StagePacing(benchmark::State &state)
{
    const RsvpDocument &doc = pacedDocument();
    const QList<double> due = deadlines(doc);
    for (auto _ : state) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window;
        window.resize(1200, 820);
        RsvpController controller(AppScope::instance().clock(), doc, 0, kRate);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Velmora.Reader.Rsvp\nRsvpStage { anchors.fill: parent; reduceMotion: true }",
                          QUrl(QStringLiteral("qrc:/bench/Stage.qml")));
        const QVariantMap look{{"bg", QColor(0xF4ECD8)}, {"text", QColor(0x3B2F22)}, {"textSecondary", QColor(0x7A6A55)},
                               {"surface", QColor(0xEADFC6)}, {"divider", QColor(0xD8C9A8)}, {"accent", QColor(0xB0702C)},
                               {"showPage", true}, {"pivotColour", true}, {"autoNext", true}, {"lensFontSize", 32.0},
                               {"fontFamily", "Newsreader"}, {"fontSize", 20.0}, {"lineHeight", 1.75},
                               {"paragraphSpacing", 16.0}};
        std::unique_ptr<QObject> stage(component.createWithInitialProperties(
            {{"look", look}, {"insets", QVariantMap{{"left", 160.0}, {"right", 160.0}}}}));
        if (!stage) {
            state.SkipWithError(component.errorString().toUtf8().constData());
            return;
        }
        auto *item = qobject_cast<QQuickItem *>(stage.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1200, 820));
        stage->setProperty("controller", QVariant::fromValue<QObject *>(&controller));
        window.show();
        runUntil([] { return false; }, 800); // the first frames and the page's layouts
        Pacing p;
        p.shownAt = QList<double>(doc.size(), -1);
        QElapsedTimer clock;
        watchSwaps(window, clock, p, [&controller] { return controller.index(); });
        p.changedAt = QList<double>(doc.size(), -1);
        QObject::connect(&controller, &RsvpController::changed, &window, [&] {
            if (p.changedAt.at(controller.index()) < 0)
                p.changedAt[controller.index()] = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        controller.play();
        runUntil([&] { return controller.finished(); }, int(due.last()) + 30000);
        runUntil([] { return false; }, 100);
        report(state, due, p);
    }
}

// A full-window picture of faint lines on the page's colour, opaque, written once for the run: what the ghost
// page's texture is to the window.
QUrl pagePicture()
{
    static QTemporaryDir dir;
    static const QUrl url = [] {
        QImage image(1200, 820, QImage::Format_RGB32);
        image.fill(QColor(0xF4ECD8));
        QPainter painter(&image);
        painter.setPen(QColor(0xD8CDB6));
        QFont font(QStringLiteral("Newsreader"));
        font.setPixelSize(20);
        painter.setFont(font);
        for (int y = 40; y < 800; y += 35)
            painter.drawText(160, y, QStringLiteral("The lanterns of Veyl were lit, one by one. Mara counted them; quietly again."));
        painter.end();
        const QString path = dir.filePath(QStringLiteral("page.png"));
        image.save(path);
        return QUrl::fromLocalFile(path);
    }();
    return url;
}

// How the floor window is drawn: one Text on the page's colour, or the same Text over a full-window opaque
// texture drawn one to one (what compositing the ghost page alone costs).
enum class Floor { bare, page };

// A bare window with one Text, flipped by a timer armed for each flash's deadline (`absolute`) or re-armed from
// each firing.
void bareRun(benchmark::State &state, bool absolute, Floor floor = Floor::bare)
{
    const RsvpDocument &doc = pacedDocument();
    const QList<double> due = deadlines(doc);
    // The page's picture is opaque and covers the window: nothing is drawn under it, as on the stage.
    const QByteArray scene = floor == Floor::page
        ? "Item { property alias word: t.text\n  Image { anchors.fill: parent; smooth: false; source: '" +
              pagePicture().toString().toUtf8() + "' }\n"
        : "Rectangle { color: '#F4ECD8'; property alias word: t.text\n";
    for (auto _ : state) {
        QQmlEngine engine;
        QQuickWindow window;
        window.resize(1200, 820);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n" + scene +
                          "  Text { id: t; anchors.centerIn: parent; font.pixelSize: 32; font.family: 'Newsreader' } }",
                          QUrl(QStringLiteral("qrc:/bench/Bare.qml")));
        std::unique_ptr<QObject> root(component.create());
        auto *item = qobject_cast<QQuickItem *>(root.get());
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1200, 820));
        window.show();
        runUntil([] { return false; }, 800);
        Pacing p;
        p.shownAt = QList<double>(doc.size(), -1);
        int index = 0;
        QElapsedTimer clock;
        watchSwaps(window, clock, p, [&index] { return index; });
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        bool done = false;
        auto show = [&] { root->setProperty("word", doc.tokens().at(index).text); };
        QObject::connect(&timer, &QTimer::timeout, &window, [&] {
            if (index + 1 >= doc.size()) {
                done = true;
                return;
            }
            ++index;
            show();
            if (absolute) {
                const double wait = due.at(std::min<int>(index + 1, doc.size() - 1)) - clock.nsecsElapsed() / 1e6;
                timer.start(int(std::max(0.0, std::ceil(wait))));
            } else {
                timer.start(rsvpTokenMs(doc, index, kRate, index));
            }
        });
        clock.start();
        show();
        timer.start(rsvpTokenMs(doc, 0, kRate, 0));
        runUntil([&] { return done; }, int(due.last()) + 30000);
        runUntil([] { return false; }, 100);
        report(state, due, p);
    }
}

void BM_NaiveTimerPacing(benchmark::State &state)
{
    bareRun(state, false);
}

void BM_BareTextPacing(benchmark::State &state)
{
    bareRun(state, true);
}

void BM_PageTexturePacing(benchmark::State &state)
{
    bareRun(state, true, Floor::page);
}

} // namespace

BENCHMARK(BM_StagePacing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NaiveTimerPacing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareTextPacing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PageTexturePacing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
