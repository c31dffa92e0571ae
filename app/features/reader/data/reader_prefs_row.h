#pragma once

#include "core/database/tables/generated/reader_prefs_table.h"
#include "features/reader/domain/reader_prefs.h"

// Row 1 of `reader_prefs` read into the settings record: JSON columns decoded tolerantly and stored values
// outside their range replaced (never rejected). The repairs are not written back here.
ReaderPrefs readerPrefsFromRow(const ReaderPrefsLocal &row);

// Every column of row 1 from the record, except the six the speech controller owns (tts_pitch, tts_voice,
// tts_language, tts_auto_language, tts_preferred_engine, tts_offline_active_model_id), which stay absent.
ReaderPrefsCompanion readerPrefsCompanion(const ReaderPrefs &prefs);
