#pragma once

#include <chrono>

// Hands the heap pages a burst of work freed back to the system once the burst has been quiet for a moment.
// The C library keeps freed memory for later allocations, and the render thread's arena keeps it for good: the
// pages and textures of each page turn, freed when the pages leave the view, stayed resident, so 250 turns of a
// book cost 80-100 MiB that no object held any more. The release walks the free lists of every arena (a few
// milliseconds), so it runs once after the last call of a burst, never per call. UI thread only.
namespace FreedMemory {

constexpr std::chrono::milliseconds kQuietBeforeRelease{2000};

// A burst goes on: the release is due `kQuietBeforeRelease` after the last call.
void releaseWhenQuiet();

// Releases now; answers whether the C library handed pages back (false where it cannot).
bool releaseNow();

} // namespace FreedMemory
