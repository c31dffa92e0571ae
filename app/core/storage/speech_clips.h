#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Where offline voices write their speech clips: one folder under the temporary directory holding a private
// folder per run. Each run marks its folder as in use for as long as the process lives (a lock the system drops
// when the process ends, crash or not), so the storage screen can count and clear what ended runs left behind
// without touching the clips a running program is still playing.

// "<temp>/tts_offline_synth": the folder every run's clip folder lives in.
QString speechClipRoot(const QString &tempDir = QDir::tempPath());

// This run's clip folder: made on first use under speechClipRoot (0700, a fresh name), marked as in use and
// removed when the process ends normally. When the shared folder is not a plain folder of this user's alone (a
// link, another user's, open to others), the clips go to a private folder directly in the temporary directory
// instead, which no scan lists.
QString runSpeechClipFolder();

// Every regular file under `root` that no live run holds: files lying in it directly and everything in the clip
// folders of runs that have ended. Links are neither followed nor listed.
QStringList leftoverSpeechClips(const QString &root);
