#pragma once

// Speech fills the reader's seam and the mini players; the casting, the reader's speech bar, the speech settings'
// voice line and the audiobook controller follow.
void installListening();
// The flashcards and the dictionary sheet say their word through speech; the soundscape follows speech and the
// reader, rests while the window is away, and with speech goes quiet while a full-screen ad shows. The listening
// screens reach the character voices, the AI speaker detection and the soundscape.
void installSoundscape();
