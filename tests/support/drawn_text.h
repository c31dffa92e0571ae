#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>

// The logical pixel size a text item draws at, whether its font was given in pixels or (a size between two
// pixels) in points at the screen's density.
inline double drawnPixels(const QObject *text)
{
    const QFont font = text->property("font").value<QFont>();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return font.pointSizeF() * (screen ? screen->logicalDotsPerInchY() : 96) / 72;
}
