/*
 * Holds the table of built-in fonts, builds the font a chip's label is drawn in and matches a
 * stored family value to a chip. The rows are positional: key, label, family, preview weight,
 * preview size.
 */
#include "features/reader/domain/reader_fonts.h"

QFont ReaderFont::previewFont() const
{
    QFont font(family);
    // Qt expects a pixel size above zero, so the value is rounded and held at 1 or more: 22 stays
    // 22, 0.3 becomes 1.
    font.setPixelSize(qMax(1, qRound(previewSize)));
    font.setWeight(QFont::Weight(previewWeight));
    return font;
}

const QList<ReaderFont> &readerFonts()
{
    static const QList<ReaderFont> fonts{
        {"newsreader", "Newsreader", "Newsreader", 500, 22},
        {"lora", "Lora", "Lora", 500, 22},
        {"quicksand", "Quicksand", "Quicksand", 500, 21},
        {"merriweather", "Merriweather", "Merriweather", 400, 20},
        {"playfair", "Playfair", "Playfair Display", 500, 22},
        {"atkinson", "Atkinson", "Atkinson Hyperlegible", 500, 21},
        {"literata", "Literata", "Literata", 500, 21},
        {"garamond", "Garamond", "EB Garamond", 500, 22},
        {"crimson", "Crimson", "Crimson Pro", 500, 22},
        {"ptserif", "PT Serif", "PT Serif", 400, 20},
        {"baskerville", "Baskerville", "Libre Baskerville", 400, 19},
        {"spectral", "Spectral", "Spectral", 500, 21},
        {"vollkorn", "Vollkorn", "Vollkorn", 500, 21},
        {"bitter", "Bitter", "Bitter", 500, 20},
        {"inter", "Inter", "Inter", 500, 20},
        {"lexend", "Lexend", "Lexend", 500, 20},
        {"nunito", "Nunito", "Nunito", 600, 21},
        {"jetbrains", "JetBrains", "JetBrains Mono", 500, 19},
    };
    return fonts;
}

bool readerFontChosen(const ReaderFont &font, const QString &fontFamily)
{
    if (fontFamily == font.key)
        return true;
    // No row has the older values as its key, so each is tied to one row here. Renaming one of
    // these three keys would leave its older value without a chip.
    return (fontFamily == QLatin1String("default") && font.key == QLatin1String("newsreader"))
        || (fontFamily == QLatin1String("serif") && font.key == QLatin1String("lora"))
        || (fontFamily == QLatin1String("monospace") && font.key == QLatin1String("jetbrains"));
}
