#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QDebug>
#include <QSet>

namespace {

enum class Kind { serif, sans, rounded, mono };

// The web-font families the reader offers by name ("gf:" values) and their kind. The catalogue is local:
// families come from the system's installed fonts; one that is missing resolves to an installed stand-in.
const QHash<QString, Kind> &catalogue()
{
    // Built on the first call and shared by reference afterwards.
    static const QHash<QString, Kind> families{
        {"Alegreya", Kind::serif}, {"Alegreya Sans", Kind::sans}, {"Atkinson Hyperlegible", Kind::sans},
        {"Bitter", Kind::serif}, {"Cardo", Kind::serif}, {"Cormorant Garamond", Kind::serif},
        {"Crimson Pro", Kind::serif}, {"Crimson Text", Kind::serif}, {"EB Garamond", Kind::serif},
        {"Fira Sans", Kind::sans}, {"Gentium Book Plus", Kind::serif}, {"IBM Plex Sans", Kind::sans},
        {"IBM Plex Serif", Kind::serif}, {"Inter", Kind::sans}, {"JetBrains Mono", Kind::mono},
        {"Lato", Kind::sans}, {"Lexend", Kind::sans}, {"Libre Baskerville", Kind::serif},
        {"Literata", Kind::serif}, {"Lora", Kind::serif}, {"Merriweather", Kind::serif},
        {"Montserrat", Kind::sans}, {"Newsreader", Kind::serif}, {"Noto Sans", Kind::sans},
        {"Noto Serif", Kind::serif}, {"Nunito", Kind::rounded}, {"Open Sans", Kind::sans},
        {"PT Sans", Kind::sans}, {"PT Serif", Kind::serif}, {"Playfair Display", Kind::serif},
        {"Quicksand", Kind::rounded}, {"Raleway", Kind::sans}, {"Roboto", Kind::sans},
        {"Roboto Slab", Kind::serif}, {"Source Sans 3", Kind::sans}, {"Source Serif 4", Kind::serif},
        {"Spectral", Kind::serif}, {"Ubuntu", Kind::sans}, {"Vollkorn", Kind::serif}, {"Work Sans", Kind::sans},
    };
    return families;
}

} // namespace

bool webFontOffered(const QString &family)
{
    return catalogue().contains(family);
}

QStringList webFontFamilies()
{
    // A QHash returns its keys in no fixed order, so sorting is what keeps this list the same from
    // run to run.
    QStringList out = catalogue().keys();
    out.sort();
    return out;
}

QStringList webFontFallbacksFor(const QString &family)
{
    // An unknown family is treated as serif. A family can appear in its own list, as Inter does;
    // the install step below filters that out, because it asks only for families that are absent.
    switch (catalogue().value(family, Kind::serif)) {
    case Kind::serif: return {"Vollkorn", "EB Garamond", "DejaVu Serif"};
    case Kind::sans: return {"Inter", "DejaVu Sans"};
    case Kind::rounded: return {"Quicksand", "Inter", "DejaVu Sans"};
    case Kind::mono: return {"JetBrains Mono", "DejaVu Sans Mono"};
    }
    return {};
}

QString bundledReaderFontsDir()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // For a program in /opt/x/tests the second candidate becomes /opt/x/bin/data/fonts once
    // cleaned; the first directory that exists wins.
    for (const QString &candidate : {appDir + QStringLiteral("/data/fonts"),
                                     appDir + QStringLiteral("/../bin/data/fonts")}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return {};
}

QStringList installBundledReaderFonts(const QString &dir)
{
    static QSet<QString> loadedDirs;
    if (dir.isEmpty())
        return {};
    // The canonical path resolves symbolic links, so two spellings of one directory load once; it
    // is empty when the directory does not exist.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || loadedDirs.contains(canonical))
        return {};
    // Marked before loading, so a repeated call returns an empty list even if files were refused.
    // The result names what this call added, not what is available.
    loadedDirs.insert(canonical);
    QSet<QString> families;
    const QFileInfoList files = QDir(canonical).entryInfoList(
        {QStringLiteral("*.woff2"), QStringLiteral("*.woff"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
        QDir::Files, QDir::Name);
    int refused = 0;
    for (const QFileInfo &file : files) {
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        if (id < 0) {
            ++refused;
            continue;
        }
        // One file can hold several families and several files can share one, hence the set.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id))
            families.insert(family);
    }
    if (refused > 0)
        qWarning().noquote() << "[ReaderFonts] skipped" << refused << "face files the font engine refused in"
                             << canonical;
    QStringList out(families.begin(), families.end());
    out.sort();
    return out;
}

QStringList installReaderFontFallbacks()
{
    static bool done = false;
    static QStringList fellBack;
    if (done)
        return fellBack;
    done = true;
    // Must come before the installed families are read below, or bundled fonts would be reported
    // as missing.
    installBundledReaderFonts();
    const QStringList installed = QFontDatabase::families();
    const QSet<QString> present(installed.begin(), installed.end());
    for (const QString &family : webFontFamilies()) {
        if (present.contains(family))
            continue;
        QStringList standIns;
        for (const QString &standIn : webFontFallbacksFor(family)) {
            if (present.contains(standIn))
                standIns << standIn;
        }
        // Qt tries substitutes in list order, so the order of preference by kind is kept.
        if (!standIns.isEmpty())
            QFont::insertSubstitutions(family, standIns);
        fellBack << family;
    }
    return fellBack;
}
