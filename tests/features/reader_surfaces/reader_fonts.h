#pragma once

#include <QDir>
#include <QFontDatabase>

// The bundled body face, so measurements do not depend on the machine's fonts.
inline void loadReaderTestFonts()
{
    static const bool loaded = [] {
        const QDir dir(QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/fonts/newsreader"));
        for (const QString &name : dir.entryList({QStringLiteral("*.ttf")}))
            QFontDatabase::addApplicationFont(dir.filePath(name));
        return true;
    }();
    Q_UNUSED(loaded);
}
