#pragma once

class PreferenceStore;

// The preference-backed notifiers the first frame shows, read once and synchronously (after the theme mode and
// the e-ink detection): the e-ink and AMOLED modes, the accent, the interface language, the resume and chapter
// order choices, the navigation, the library shelf's kind, the performance tier's stored choices, and the
// sidebar's collapsed state, layout and shortcut bindings.
void loadStoredChoices(PreferenceStore &prefs);
