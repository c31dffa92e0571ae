#pragma once

// Golden pictures: an image is compared with the committed PNG of the same name, pixel by pixel with a small
// tolerance; with VELMORA_UPDATE_GOLDENS=1 in the environment the PNG is written instead.

#include <QDir>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cstdlib>

struct GoldenResult {
    bool ok;
    QString message;
};

inline GoldenResult compareGolden(const QString &dir, const QString &name, const QImage &actual)
{
    const QString path = dir + "/" + name + ".png";
    const QImage image = actual.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariableIntValue("VELMORA_UPDATE_GOLDENS") == 1) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!image.save(path))
            return {false, "could not write " + path};
        return {true, {}};
    }
    QImage expected(path);
    if (expected.isNull())
        return {false, path + " is missing; run with VELMORA_UPDATE_GOLDENS=1 to write it"};
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (expected.size() != image.size())
        return {false, QStringLiteral("%1: size %2x%3, expected %4x%5")
                           .arg(name)
                           .arg(image.width())
                           .arg(image.height())
                           .arg(expected.width())
                           .arg(expected.height())};
    // A channel may differ by 24 of 255 (antialiasing and font rasterisation), and up to 0.5 % of the pixels
    // may differ by more.
    qint64 off = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *a = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        const QRgb *b = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            if (d > 24)
                ++off;
        }
    }
    const qint64 allowed = static_cast<qint64>(image.width()) * image.height() / 200;
    if (off > allowed)
        return {false, QStringLiteral("%1: %2 pixels differ (at most %3 may)").arg(name).arg(off).arg(allowed)};
    return {true, {}};
}
