#include "features/reader/domain/reader_theme.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

// The web-font families the reader offers by name ("gf:" values). The catalogue is local: families are
// resolved by name through the font engine, which falls back to a related face when one is not installed.
namespace {

const QStringList &catalogueFamilies()
{
    static const QStringList families{
        "Alegreya", "Alegreya Sans", "Atkinson Hyperlegible", "Bitter", "Cardo", "Cormorant Garamond",
        "Crimson Pro", "Crimson Text", "EB Garamond", "Fira Sans", "Gentium Book Plus", "IBM Plex Sans",
        "IBM Plex Serif", "Inter", "JetBrains Mono", "Lato", "Lexend", "Libre Baskerville", "Literata", "Lora",
        "Merriweather", "Montserrat", "Newsreader", "Noto Sans", "Noto Serif", "Nunito", "Open Sans",
        "PT Sans", "PT Serif", "Playfair Display", "Quicksand", "Raleway", "Roboto", "Roboto Slab",
        "Source Sans 3", "Source Serif 4", "Spectral", "Ubuntu", "Vollkorn", "Work Sans",
    };
    return families;
}

} // namespace

bool webFontOffered(const QString &family)
{
    static const QSet<QString> families(catalogueFamilies().cbegin(), catalogueFamilies().cend());
    return families.contains(family);
}

const QStringList &webFontFamilies()
{
    // Sorted by UTF-16 code units, so capitals sort before small letters.
    static const QStringList sorted = [] {
        QStringList list = catalogueFamilies();
        std::sort(list.begin(), list.end(), [](const QString &a, const QString &b) {
            return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
        });
        return list;
    }();
    return sorted;
}
