#pragma once

// Inflates a gzip stream (tests that check packed uploads). Header only: the test links zlib.

#include <QByteArray>
#include <zlib.h>

inline QByteArray gunzip(const QByteArray &data, qsizetype maxOut = 8 * 1024 * 1024)
{
    z_stream stream{};
    inflateInit2(&stream, 15 + 16);
    QByteArray out(maxOut, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    inflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    inflateEnd(&stream);
    return out;
}
