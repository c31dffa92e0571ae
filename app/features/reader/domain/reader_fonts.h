#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

// One built-in font choice: the key stored in the reader settings, the chip's label, and the family with the
// weight and size the chip draws its label in (never used for the reader body).
struct ReaderFont {
    QString key;
    QString label;
    QString family;
    int previewWeight = 400;
    double previewSize = 20;
    QFont previewFont() const;
};

// The eighteen built-in choices, in chip order (built on first use).
const QList<ReaderFont> &readerFonts();

// Whether a chip is the chosen one for a stored font family value (older values "default", "serif" and
// "monospace" mark Newsreader, Lora and JetBrains).
bool readerFontChosen(const ReaderFont &font, const QString &fontFamily);

// The web-font catalogue's families (the "gf:" values), sorted.
QStringList webFontFamilies();

// The installed families that stand in, in order, for a catalogue family this system does not have:
// serif families fall back to serif faces, sans to sans, monospace to monospace.
QStringList webFontFallbacksFor(const QString &family);

// The folder the build fills with the reader faces fetched from npm: "data/fonts" beside the program, or beside
// the program's sibling "bin" folder (where the tests run from).
QString bundledReaderFontsDir();

// Registers every face file (".woff2", ".woff", ".ttf", ".otf") in `dir` with the font engine, once per folder.
// Returns the families that became available; a file the engine refuses is skipped.
QStringList installBundledReaderFonts(const QString &dir = bundledReaderFontsDir());

// Registers the bundled faces, then makes every catalogue family still missing resolve to its stand-ins (done
// once; later calls do nothing). Returns the families that fell back.
QStringList installReaderFontFallbacks();
