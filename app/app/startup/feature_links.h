#pragma once

// What the features ask of one another before anything has started: the downloads and the sweeps for new
// chapters, the reader's marks and reminders, the AI, the glossary, the story views, the searches, and the books'
// sync, cloud and shelves. Installed once, first thing in the start.
void linkFeatures();
