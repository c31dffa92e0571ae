#pragma once

#include <QString>
#include <optional>

struct ReaderSpeechState;

// The key the statistics count as listened to: the novel read aloud while speech plays, else "book:" and the
// audiobook playing, else none.
std::optional<QString> listenedKeyOf(const ReaderSpeechState &speech, const std::optional<QString> &playingAudiobook);

// Puts the reading statistics where they are waited for: the readers' and players' time into the recorder,
// finished chapters into the day's row, and the cross-device sync's revisions into the history. Called once at
// start-up.
void installStats();

// Writes the reading and listening time not yet written (the recorder writes every 30 s and when a reader or
// player stops). The close sequence calls it while the database is still open: the reader closes only after
// the database has, so its last piece would otherwise be lost at every quit.
void flushReadingTime();
