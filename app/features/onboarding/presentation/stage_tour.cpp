/*
 * Plays the feature tour row by row and gives QML the scene calculations. StageTourState needs its
 * durations through setSeconds() before start(); an entrance then runs once beside the first
 * scene. Each scene moves from 0 to 1, completeScene() starts a pause, and the pause plays the
 * next row until the last one holds. A tap or a still start holds the tour, and nothing here
 * releases it again. StageScenesQml keeps no state and forwards to StageScenes, turning its
 * structs into maps.
 */
#include "features/onboarding/presentation/stage_tour.h"

#include "features/onboarding/domain/stage_scenes.h"

#include <algorithm>
#include <cmath>

namespace {
// With two rows of 2 s and 3 s, the first scene ends at 2000 ms, the second starts after the pause
// at 3300 ms and ends at 6300 ms. The entrance runs in parallel and delays nothing.
constexpr int kEnterMs = 900;
constexpr int kHoldMs = 1300;
} // namespace

StageTourState::StageTourState(QObject *parent) : QObject(parent)
{
    m_enterAnimation.setStartValue(0.0);
    m_enterAnimation.setEndValue(1.0);
    m_enterAnimation.setDuration(kEnterMs);
    connect(&m_enterAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_enter = value.toDouble();
        emit enterChanged();
    });
    m_sceneAnimation.setStartValue(0.0);
    m_sceneAnimation.setEndValue(1.0);
    connect(&m_sceneAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setScene(value.toDouble()); });
    // Qt emits finished only when the animation reaches its end, so the stop() in play() does not
    // count as a completed scene.
    connect(&m_sceneAnimation, &QAbstractAnimation::finished, this, &StageTourState::completeScene);
    m_advance.setSingleShot(true);
    m_advance.setInterval(kHoldMs);
    // The pause between two scenes. The tour plays through once when its slide is first shown and then holds on
    // its last frame, so it runs to its end rather than waiting on the motion clock; with animations off it starts
    // held (start(true)) and this never fires. Owned by the tour: a tour that has left the screen takes its
    // pending advance with it.
    connect(&m_advance, &QTimer::timeout, this, [this] {
        // A tap can hold the tour during the pause; the check keeps a late timeout from moving on
        // from the chosen row.
        if (!m_held)
            play(m_active + 1);
    });
}

void StageTourState::setSeconds(const QList<double> &seconds)
{
    if (m_seconds == seconds)
        return;
    m_seconds = seconds;
    emit secondsChanged();
}

// Rounded to whole milliseconds: 1.25 s gives 1250. A row outside the list gives 0.
int StageTourState::durationOf(int row) const
{
    if (row < 0 || row >= m_seconds.size())
        return 0;
    return static_cast<int>(std::lround(m_seconds[row] * 1000));
}

void StageTourState::setScene(double value)
{
    if (m_scene == value)
        return;
    m_scene = value;
    emit sceneChanged();
}

// Called only with true, so a held tour does not advance by itself again.
void StageTourState::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    emit heldChanged();
}

void StageTourState::start(bool still)
{
    // Only the first start counts. With no durations yet it returns before setting m_started, so a
    // later call can still start the tour.
    if (m_started || m_seconds.isEmpty())
        return;
    m_started = true;
    m_still = still;
    emit startedChanged();
    if (m_still) {
        m_enter = 1;
        emit enterChanged();
        setHeld(true);
        // In still mode this shows the row's last frame without running the scene animation.
        play(m_active);
        return;
    }
    m_enterAnimation.start();
    play(m_active);
}

// Shows a row from its beginning, or at its end in still mode. Used by the start, the automatic
// advance, taps and freezeAt; a row outside the list changes nothing.
void StageTourState::play(int row)
{
    if (row < 0 || row >= m_seconds.size())
        return;
    // Drops a pause still running, which would otherwise cut the newly chosen row short by playing
    // the one after it.
    m_advance.stop();
    if (m_active != row) {
        m_active = row;
        emit activeChanged();
    }
    emit heldChanged(); // advancePending may have changed
    m_sceneAnimation.stop();
    // At least 1 ms, also for a row whose duration rounds to 0.
    m_sceneAnimation.setDuration(std::max(1, durationOf(row)));
    if (m_still) {
        // The final frame at once; its completion is ignored because the tour is held.
        setScene(1);
        return;
    }
    // The previous scene left its last value behind, so the progress is rewound before the new
    // run.
    setScene(0);
    m_sceneAnimation.start();
}

void StageTourState::completeScene()
{
    // A row chosen by tap plays once and then stays on its last frame.
    if (m_held)
        return;
    // With three rows, rows 0 and 1 start the pause and row 2 holds the tour.
    if (m_active < m_seconds.size() - 1) {
        m_advance.start();
        // Pending advance is reported through this signal too, although m_held itself is
        // unchanged.
        emit heldChanged();
    } else {
        setHeld(true);
    }
}

void StageTourState::tapRow(int row)
{
    if (!m_started)
        return;
    // Held before playing, so that the end of this scene does not start another advance. In still
    // mode the tap jumps straight to the row's last frame.
    setHeld(true);
    play(row);
}

// Shows one fixed moment of a row. It marks the tour as started, so a later start() does nothing,
// and as still, so later taps show last frames.
void StageTourState::freezeAt(int row, double seconds)
{
    if (row < 0 || row >= m_seconds.size())
        return;
    m_started = true;
    m_still = true;
    emit startedChanged();
    // Stopped first, as a running entrance would overwrite the 1 set next.
    m_enterAnimation.stop();
    m_enter = 1;
    emit enterChanged();
    setHeld(true);
    play(row);
    // Must follow play(), which in still mode sets the scene to 1. In a 4 s row, 1 s gives 0.25; 6
    // s is limited to 1.
    setScene(std::clamp(seconds / m_seconds[row], 0.0, 1.0));
}

QVariantMap StageScenesQml::paste(double t)
{
    return StageScenes::pasteScene(t);
}

QVariantMap StageScenesQml::search(double t)
{
    return StageScenes::searchScene(t);
}

QVariantMap StageScenesQml::customSource(double t)
{
    return StageScenes::customSourceScene(t);
}

QVariantMap StageScenesQml::importFile(double t, double width)
{
    return StageScenes::importScene(t, width);
}

QVariantMap StageScenesQml::offline(double t)
{
    return StageScenes::offlineScene(t);
}

QVariantMap StageScenesQml::listen(double t)
{
    return StageScenes::listenScene(t);
}

QVariantMap StageScenesQml::translate(double t, double contentWidth)
{
    return StageScenes::translateScene(t, contentWidth);
}

QVariantMap StageScenesQml::priming(double t)
{
    return StageScenes::primingScene(t);
}

int StageScenesQml::typedCount(int length, double progress)
{
    return StageScenes::typedCount(length, progress);
}

QString StageScenesQml::listenMarkup(int spoken, const QString &accentRgb)
{
    return StageScenes::listenParagraphMarkup(spoken, accentRgb);
}

// QML reads the struct's fields by these keys, so a new field reaches it only when added here, and
// a renamed key breaks its readers. The same holds for primingLayout() and seal().
QVariantMap StageScenesQml::tourLayout(double width, double height)
{
    const StageScenes::TourLayout layout = StageScenes::tourLayout(width, height);
    return {{QStringLiteral("wide"), layout.wide},
            {QStringLiteral("stageHeight"), layout.stageHeight},
            {QStringLiteral("topGap"), layout.topGap},
            {QStringLiteral("gapAfterStage"), layout.gapAfterStage},
            {QStringLiteral("headingSize"), layout.headingSize}};
}

double StageScenesQml::wideStageHeight(double height, double paneWidth)
{
    return StageScenes::wideStageHeight(height, paneWidth);
}

// Stage, title and rows each derive their own progress from one entrance value, so a single
// animation can drive them all.
double StageScenesQml::stageIn(double enter)
{
    return StageScenes::tourStageIn(enter);
}

double StageScenesQml::titleIn(double enter)
{
    return StageScenes::tourTitleIn(enter);
}

double StageScenesQml::rowIn(double enter, int row)
{
    return StageScenes::tourRowIn(enter, row);
}

QVariantMap StageScenesQml::primingLayout(double width, double height)
{
    const StageScenes::PrimingLayout layout = StageScenes::primingLayout(width, height);
    return {{QStringLiteral("wide"), layout.wide},
            {QStringLiteral("lockHeight"), layout.lockHeight},
            {QStringLiteral("gapAfterLock"), layout.gapAfterLock},
            {QStringLiteral("titleSize"), layout.titleSize}};
}

QVariantMap StageScenesQml::seal(double size)
{
    const StageScenes::SealGeometry seal = StageScenes::sealGeometry(size);
    return {{QStringLiteral("disc"), seal.disc},
            {QStringLiteral("innerRing"), seal.innerRing},
            {QStringLiteral("glow"), seal.glow},
            {QStringLiteral("letter"), seal.letter}};
}

double StageScenesQml::emblemSize(double windowHeight)
{
    return StageScenes::emblemSize(windowHeight);
}

QVariantMap StageScenesQml::sealFrame(double size, double ring, double disc, double mark, double swash, double sweep,
                                      double orbit, double breathe)
{
    return StageScenes::sealFrame(size, ring, disc, mark, swash, sweep, orbit, breathe);
}

QVariantList StageScenesQml::swashPiece(double w, double h, double progress)
{
    return StageScenes::swashPiece(w, h, progress);
}

QVariantMap StageScenesQml::welcomeEntrance(double enter)
{
    return StageScenes::welcomeEntrance(enter);
}

QVariantMap StageScenesQml::themeEntrance(double enter)
{
    return StageScenes::themeEntrance(enter);
}

// Hands QML the constant from StageScenes, so the duration is not repeated there;
// themeEntranceMs() does the same.
int StageScenesQml::welcomeEntranceMs()
{
    return StageScenes::kWelcomeEntranceMs;
}

int StageScenesQml::themeEntranceMs()
{
    return StageScenes::kThemeEntranceMs;
}
