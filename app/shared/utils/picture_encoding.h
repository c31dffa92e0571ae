#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The image writer's name of the format a picture file's extension ("png", "webp", "jpg", "jpeg") stands for; any
// other extension is written as JPEG.
QByteArray pictureFormatOf(const QString &extension);

// The picture encoded in that writer format at that quality; empty when this build cannot write it. A picture with
// transparency written as JPEG is flattened onto white rather than black.
QByteArray encodePicture(QImage image, const QByteArray &format, int quality);
