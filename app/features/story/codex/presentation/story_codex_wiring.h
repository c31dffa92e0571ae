#pragma once

// The story sheet learns from the codex whether a short quote names a known character or place, so that such a
// selection opens that entry.
void installStoryCodex();
