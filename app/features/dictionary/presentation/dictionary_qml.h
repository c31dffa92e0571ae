#pragma once

// The reader's selection look-up opens the dictionary sheet over the reader with the selected word and where it
// was read.
void installDictionarySheet();
void registerDictionaryQml();
