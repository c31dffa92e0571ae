#pragma once

class QQuickWindow;

// Keeps a window's frames to its screen's rate where nothing else does. Where the display waits for its refresh,
// frames come at that rate already and this never waits. Where nothing waits for it (software rendering, a
// virtual screen without a refresh), a running animation would otherwise draw as many frames as the machine can,
// every core busy for pictures no screen shows; there the thread that renders waits out the rest of each frame.
namespace FramePacer {
void install(QQuickWindow *window);
}
