#pragma once

// Animated WebP files made in the test: each frame is encoded by Qt's WebP writer and the frames are put
// together into the animation's chunks (Qt's plugin writes single frames only).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QtEndian>
#include <gtest/gtest.h>

namespace animated_webp {

inline void putLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

inline QByteArray chunk(const char *fourcc, const QByteArray &payload)
{
    QByteArray out(fourcc, 4);
    putLe(out, quint32(payload.size()), 4);
    out += payload;
    if (payload.size() % 2)
        out.append('\0');
    return out;
}

// The image chunks (everything after the header and VP8X) of a single-frame WebP that Qt writes.
inline QByteArray frameChunks(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "webp");
    writer.setQuality(100);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    QByteArray out;
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype whole = 8 + size + (size % 2);
        if (id != "VP8X")
            out += bytes.mid(at, whole);
        at += whole;
    }
    return out;
}

} // namespace animated_webp

// An animated WebP of the given square frames (all of one side), each shown for its duration in milliseconds.
inline QByteArray animatedWebp(const QList<QImage> &frames, const QList<int> &durations)
{
    using namespace animated_webp;
    const int side = frames.isEmpty() ? 1 : frames.constFirst().width();
    QByteArray vp8x;
    vp8x.append(char(0x02 | 0x10));
    vp8x.append(QByteArray(3, '\0'));
    putLe(vp8x, quint32(side - 1), 3);
    putLe(vp8x, quint32(side - 1), 3);
    QByteArray anim;
    putLe(anim, 0, 4);
    putLe(anim, 0, 2);
    QByteArray body = QByteArray("WEBP") + chunk("VP8X", vp8x) + chunk("ANIM", anim);
    for (int i = 0; i < frames.size(); ++i) {
        QByteArray anmf;
        putLe(anmf, 0, 3);
        putLe(anmf, 0, 3);
        putLe(anmf, quint32(side - 1), 3);
        putLe(anmf, quint32(side - 1), 3);
        putLe(anmf, quint32(durations.at(i)), 3);
        anmf.append(char(0x02)); // no blending, no disposal
        anmf += frameChunks(frames.at(i));
        body += chunk("ANMF", anmf);
    }
    QByteArray out("RIFF");
    putLe(out, quint32(body.size()), 4);
    return out + body;
}
