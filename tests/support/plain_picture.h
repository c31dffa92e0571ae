#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>

#include <cstdlib>

// A picture of one colour saved as a PNG file in `folder`; its path (empty when it could not be written).
inline QString savePlainPicture(const QString &folder, int width, int height, QColor fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    const QString path = QDir(folder).filePath(QStringLiteral("plain-%1x%2.png").arg(width).arg(height));
    return image.save(path) ? path : QString();
}

// Whether two drawn colours are the same but for rounding and filtering.
inline bool coloursNear(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < tolerance;
}
