#pragma once

// Registers the Velmora.Reader.Sheets QML module (the reader settings sheet and its pickers). Call once before
// the first QML engine loads anything.
void registerReaderSheetsQml();
