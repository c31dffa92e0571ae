#pragma once

#include <chrono>
#include <cstddef>

// Hands the heap pages a burst of work freed back to the system once the burst has been quiet for a moment.
// The C library keeps freed memory for later allocations, and the render thread's arena keeps it for good: the
// pages and textures of each page turn, freed when the pages leave the view, stayed resident, so 250 turns of a
// book cost 80-100 MiB that no object held any more. The release walks the free lists of every arena (a few
// milliseconds), so it runs once after the last call of a burst, never per call; a burst that never pauses (a
// page turned every 0.3 s for minutes) is released every `kLongestHold` all the same, since waiting for its end
// let the freed pages pile up to twice the book's own memory. UI thread only.
namespace FreedMemory {

constexpr std::chrono::milliseconds kQuietBeforeRelease{2000};
constexpr std::chrono::milliseconds kLongestHold{5000};

// Blocks at least this large get pages of their own, which go back to the system when the block is freed.
// A paragraph's picture and the driver's texture of it are 100-300 KB; a page turn frees dozens of them amid
// live blocks, and in the shared heap they stayed resident until the next release: the heap climbed 30-50 MiB
// over a burst of turns (at 1 MiB) where it now stays within a few.
constexpr std::size_t kOwnPagesFrom = std::size_t(128) << 10;

// Keeps large blocks (pictures of pages, grabbed sheets, decoded covers) out of the shared heap from now on.
// The C library would otherwise raise its threshold to the size of the largest block freed so far, and a
// window-sized picture freed once sent every later one into the heap, where a freed block amid live ones stays
// resident. Called once at start-up.
void keepLargeBlocksApart();

// A burst goes on: the release is due `kQuietBeforeRelease` after the last call, or at once when the burst
// has held freed memory for `kLongestHold`.
void releaseWhenQuiet();

// Releases now; answers whether the C library handed pages back (false where it cannot).
bool releaseNow();

} // namespace FreedMemory
