#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Small audio files made in the tests: MPEG frames of silence, ID3v2.3 tags and MP4 files remuxed from them.
struct Id3Chapter
{
    QString title;
    quint32 startMs = 0;
    quint32 endMs = 0;
};
struct AudioTags
{
    QString title, album, artist;
    QList<Id3Chapter> chapters;
    QByteArray picture;  // stored as the front cover
    QString pictureMime = QStringLiteral("image/png");
};

// Mono 44.1 kHz MPEG-1 frames of silence, 1,152 samples each, without a length header. `vbr` alternates two bit
// rates, so that a length estimated from the first frame's bit rate is wrong. `layer` 3 or 2.
QByteArray mpegFrames(int frames, bool vbr = false, int layer = 3);
// The exact length of `frames` frames in milliseconds.
double mpegFramesMs(int frames);
QByteArray id3Tag(const AudioTags &tags);
// An MP4 file with the frames of `mp3` as its audio track, through the given muxer ("ipod" writes a chapter
// track beside the Nero list, "mp4" the Nero list only), with title, album and chapters.
QByteArray remuxToMp4(const QByteArray &mp3, const AudioTags &tags, const char *muxer);
