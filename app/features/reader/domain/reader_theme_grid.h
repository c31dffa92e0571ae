#pragma once

#include "features/reader/domain/reader_prefs.h"

#include <QString>
#include <optional>

// The two sides (day, night) the look tab's theme grid offers while the theme follows the desktop.
struct ReaderThemeFollowOption {
    bool dark = false;
    QString icon;
    QString label;
    bool selected = false;
    QString semantics;
};

// The display label of a slot: a custom theme's name, a preset's catalogue label, or the slot itself.
QString readerThemeSlotLabel(const ReaderPrefs &prefs, const QString &slot);
// Day then night; the edited side is the edit slot, or the desktop's mode when none is chosen.
QList<ReaderThemeFollowOption> readerThemeFollowOptions(const ReaderPrefs &prefs, std::optional<bool> editSlot,
                                                        bool systemDark);
// The slot the grid marks as selected.
QString readerThemeGridSlot(const ReaderPrefs &prefs, std::optional<bool> editSlot, bool systemDark);
bool readerPresetIsSlot(const QString &presetKey, const QString &slot);
bool readerCustomIsSlot(const ReaderPrefs &prefs, const QString &customId, const QString &slot);
