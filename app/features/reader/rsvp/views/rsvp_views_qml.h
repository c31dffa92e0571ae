#pragma once

#include <optional>

class ReaderScreenController;

// Registers the speed-reading views and installs them into the reader: the "rsvp" action (the bar, the
// shortcut and the two-finger tap) and the selection's speed-read entry open the stage over the reader screen,
// and the chapter language comes from the speech area's detector.
void registerReaderRsvpQml();
// The installing half alone (the hooks belong to the application scope).
void installRsvpIntoReader();
// Opens speed reading over the screen that owns `screen`, from a chapter offset or the paragraph on screen;
// false when it cannot open (not available, or already open).
bool openRsvpOverReader(ReaderScreenController *screen, std::optional<int> startOffset);
