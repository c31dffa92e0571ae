#pragma once

// The reader's selection menu offers a character note on a name (the name rules decide which selections) and
// opens the note sheet over the reader for the chapter it was selected in.
void installStoryNotes();
