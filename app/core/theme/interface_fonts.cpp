#include "core/theme/interface_fonts.h"

#include "core/logging/log.h"
#include "core/theme/app_theme.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

void loadInterfaceFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    // Newsreader, and the one Playfair Display face the launch screen's brand letter is set in.
    for (const QString &folder : {QStringLiteral(":/velmora/fonts/newsreader"), QStringLiteral(":/velmora/fonts/playfair")}) {
        const QDir bundled(folder);
        for (const QString &name : bundled.entryList({QStringLiteral("*.ttf")}, QDir::Files)) {
            if (QFontDatabase::addApplicationFont(bundled.filePath(name)) < 0)
                logLine(QStringLiteral("Theme"), QStringLiteral("could not load bundled font ") + name);
        }
    }
    // The shared views draw their icons from the Material Icons font (by ligature name).
    if (!QFontDatabase::families().contains(QStringLiteral("Material Icons"))) {
        const QString path =
            QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
        if (QFile::exists(path))
            QFontDatabase::addApplicationFont(path);
    }
    for (const QString &family : missingInterfaceFonts())
        logLine(QStringLiteral("Theme"), QStringLiteral("interface font missing: ") + family);
    // The interface's sans is the application's own face: a text that names no family is set in it, not in
    // whatever face the system falls back to.
    QFont font = QGuiApplication::font();
    font.setFamilies({AppFonts::sans});
    QGuiApplication::setFont(font);
}

QStringList missingInterfaceFonts()
{
    const QStringList families = QFontDatabase::families();
    QStringList missing;
    for (const QString &family : {AppFonts::sans, AppFonts::serif, AppFonts::mono}) {
        if (!families.contains(family, Qt::CaseInsensitive))
            missing.append(family);
    }
    return missing;
}
