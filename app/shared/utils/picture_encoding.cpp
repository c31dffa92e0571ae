#include "shared/utils/picture_encoding.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

QByteArray pictureFormatOf(const QString &extension)
{
    if (extension == QLatin1String("png") || extension == QLatin1String("webp"))
        return extension.toLatin1();
    return "jpeg";
}

QByteArray encodePicture(QImage image, const QByteArray &format, int quality)
{
    if (format == "jpeg" && image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray encoded;
    QBuffer target(&encoded);
    target.open(QIODevice::WriteOnly);
    QImageWriter writer(&target, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        return {};
    return encoded;
}
