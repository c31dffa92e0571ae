#pragma once

#include "features/tts/domain/voice_plan.h"

#include <QList>
#include <QString>
#include <optional>

// How many effects a chapter read aloud may get, and how far apart: at most six, at least four paragraphs
// between two. A cue refused by either rule is dropped, not postponed.
struct CueBudget {
    static constexpr int kMinimumGap = 4;
    static constexpr int kMaximumCues = 6;
    int used = 0;
    int lastCueParagraph = -1'048'576;

    // The effect to play before `paragraphIdx`, for the paragraph just spoken (paragraphIdx − 1): its first
    // cue, else "whoosh" after a scene break; none when the budget refuses. A granted effect is charged.
    std::optional<QString> cueBefore(bool sceneBreak, const QList<SoundCue> &cues, int paragraphIdx);
};

// A line that only separates scenes: once blanks are gone, 3 to 12 of * - ~ = _ # ◆ ◇ ● ○ • · ✦ ✧ ❖.
bool isSceneBreak(const QString &text);
// The ambient track of a plan's setting ("rain", "forest", ...), none for a setting without one.
std::optional<QString> sceneTrackFor(const QString &setting);
// The track of the scene in force at a paragraph: the latest scene starting at or before it (the later one in
// the list among equals).
std::optional<QString> sceneTrackAt(const QList<SceneCue> &scenes, int paragraphIdx);
