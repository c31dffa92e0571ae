#pragma once

// Points the frame and name-effect painters at the byte-budgeted caches: moving frames draw their sprite steps
// from `FrameSpriteCache`, still names their rest frames from `NameEffectImageCache`. A cache that declines (the
// picture does not fit its budget) leaves the painter drawing the vector art or the live name. Called once at
// start-up, before the first frame is drawn.
void useCachedCosmeticPictures();
