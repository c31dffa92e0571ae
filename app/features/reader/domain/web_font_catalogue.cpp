#include "features/reader/domain/reader_theme.h"

#include <QSet>

// The web-font families the reader offers by name ("gf:" values). The catalogue is local: families are
// resolved by name through the font engine, which falls back to a related face when one is not installed.
bool webFontOffered(const QString &family)
{
    static const QSet<QString> families{
        "Alegreya", "Alegreya Sans", "Atkinson Hyperlegible", "Bitter", "Cardo", "Cormorant Garamond",
        "Crimson Pro", "Crimson Text", "EB Garamond", "Fira Sans", "Gentium Book Plus", "IBM Plex Sans",
        "IBM Plex Serif", "Inter", "JetBrains Mono", "Lato", "Lexend", "Libre Baskerville", "Literata", "Lora",
        "Merriweather", "Montserrat", "Newsreader", "Noto Sans", "Noto Serif", "Nunito", "Open Sans",
        "PT Sans", "PT Serif", "Playfair Display", "Quicksand", "Raleway", "Roboto", "Roboto Slab",
        "Source Sans 3", "Source Serif 4", "Spectral", "Ubuntu", "Vollkorn", "Work Sans",
    };
    return families.contains(family);
}
