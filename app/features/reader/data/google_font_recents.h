#pragma once

#include <QStringList>

class PreferenceStore;

// The last five web-font families applied as the reader font, most recent first, no name twice, kept in the
// preference store under "reader_google_font_recents".
class GoogleFontRecents
{
public:
    GoogleFontRecents() = delete;
    static QString prefKey();
    static constexpr int kLimit = 5;

    // The stored list; empty when the key is absent.
    static QStringList load(const PreferenceStore &store);
    // Puts `family` first, keeps the first five, stores and logs the list, and returns it.
    static QStringList add(PreferenceStore &store, const QString &family);
};
