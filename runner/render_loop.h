#pragma once

#include <QString>

// Qt Quick's threaded render loop lets the display pace the frames: the render thread's swap waits for the next
// refresh, and a running animation advances once a swap. Where a software rasteriser draws the window (a machine
// or a virtual screen without a GPU), the swap returns at once and a running animation would draw as many frames
// as the cores allow. The basic loop advances animations on a timer at the screen's rate and draws a frame only
// when something changed, so there the host asks for it.

// Whether an OpenGL renderer string names a software rasteriser.
bool isSoftwareRasteriser(const QString &renderer);

// Chooses the render loop before the first Qt Quick window exists: the basic one where OpenGL is drawn by a
// software rasteriser. Leaves a loop named in QSG_RENDER_LOOP, another scene graph backend and platforms without
// OpenGL alone. Returns the renderer it found (empty when it looked at none).
QString chooseRenderLoop();

// Where a software rasteriser draws, keeps Qt Quick's image atlas at 1024x512 (see render_loop.cpp). Leaves a
// size named in QSG_ATLAS_WIDTH or QSG_ATLAS_HEIGHT alone. Before the first Qt Quick window exists.
void limitImageAtlas();

// Where a software rasteriser draws, Qt Quick draws without a depth buffer (see render_loop.cpp). Before the first
// Qt Quick window exists.
void leaveOutDepthBuffer();

// Where a software rasteriser draws, an update request is delivered without the platform's 5 ms wait (see
// render_loop.cpp). Leaves a wait named in QT_QPA_UPDATE_IDLE_TIME alone. Before the first window exists.
void deliverUpdatesAtOnce();
