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

// Makes every catalogue family the system lacks resolve to its stand-ins (done once; later calls do nothing).
// Returns the families that fell back.
QStringList installReaderFontFallbacks();
