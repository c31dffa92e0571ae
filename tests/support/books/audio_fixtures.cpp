/*
 * Makes small audio files for tests. mpegFrames builds a run of frames with real headers and zero
 * bytes as content, id3Tag builds a tag that belongs in front of such a run, and remuxToMp4
 * carries MP3 data into another container through libavformat. That last step works on files in a
 * temporary directory and sets title, album, artist and chapters from its argument. The failures
 * it checks for are thrown as std::runtime_error.
 */
#include "support/books/audio_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <stdexcept>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

namespace {

QByteArray id3Be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray frame(const char id[4], const QByteArray &body)
{
    return QByteArray(id, 4) + id3Be32(quint32(body.size())) + QByteArray(2, '\0') + body;
}

// The leading zero byte marks the text as Latin-1, so characters outside it do not survive.
QByteArray textFrame(const char id[4], const QString &text) { return frame(id, '\0' + text.toLatin1()); }

}  // namespace

QByteArray mpegFrames(int frames, bool vbr, int layer)
{
    static const int layer3[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int layer2[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    const int *kbps = layer == 3 ? layer3 : layer2;
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        // With vbr set, frames 0, 3, 6 and so on use index 9 and the rest index 5, which for layer
        // 3 means 128 and 64 kbit/s; otherwise index 9 is used throughout.
        const int index = vbr && i % 3 ? 5 : 9;
        // Has to agree with the header written below, or a reader misses the next frame. Index 9
        // of layer 3 gives 417 bytes, 417.96 rounded down, with no padding bit set.
        const int length = 144 * kbps[index] * 1000 / 44100;
        QByteArray f(length, '\0');
        f[0] = char(0xFF);
        f[1] = char(layer == 3 ? 0xFB : 0xFD);
        f[2] = char(index << 4);
        f[3] = char(0xC0);
        out += f;
    }
    return out;
}

double mpegFramesMs(int frames) { return frames * 1152 * 1000.0 / 44100; }

QByteArray id3Tag(const AudioTags &t)
{
    QByteArray body;
    if (!t.title.isEmpty())
        body += textFrame("TIT2", t.title);
    if (!t.album.isEmpty())
        body += textFrame("TALB", t.album);
    if (!t.artist.isEmpty())
        body += textFrame("TPE1", t.artist);
    int n = 0;
    for (const Id3Chapter &c : t.chapters) {
        QByteArray chap = "ch" + QByteArray::number(n++) + '\0';
        // The two offsets of all ones tell a reader to go by the times instead.
        chap += id3Be32(c.startMs) + id3Be32(c.endMs) + id3Be32(0xFFFFFFFF) + id3Be32(0xFFFFFFFF);
        chap += textFrame("TIT2", c.title);
        body += frame("CHAP", chap);
    }
    if (!t.picture.isEmpty())
        body += frame("APIC", '\0' + t.pictureMime.toLatin1() + '\0' + char(3) + '\0' + t.picture);
    QByteArray header("ID3\x03\x00\x00", 6);
    const quint32 size = quint32(body.size());
    // Seven bits to a byte, as the tag header demands: 300 is written as 0, 0, 2, 44.
    for (int shift : {21, 14, 7, 0})
        header += char((size >> shift) & 0x7F);
    return header + body;
}

QByteArray remuxToMp4(const QByteArray &mp3, const AudioTags &tags, const char *muxer)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.mp3"));
    const QString out = dir.filePath(QStringLiteral("out.m4b"));
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(mp3) != mp3.size())
            throw std::runtime_error("cannot write the remux input");
    }
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, in.toUtf8().constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(ic, nullptr) < 0)
        throw std::runtime_error("cannot read the remux input");
    AVFormatContext *oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, muxer, out.toUtf8().constData());
    if (!oc)
        throw std::runtime_error("no such muxer");
    AVStream *os = avformat_new_stream(oc, nullptr);
    avcodec_parameters_copy(os->codecpar, ic->streams[0]->codecpar);
    // The input's tag belongs to its container; zero lets the muxer choose its own.
    os->codecpar->codec_tag = 0;
    os->time_base = ic->streams[0]->time_base;
    if (!tags.title.isEmpty())
        av_dict_set(&oc->metadata, "title", tags.title.toUtf8().constData(), 0);
    if (!tags.album.isEmpty())
        av_dict_set(&oc->metadata, "album", tags.album.toUtf8().constData(), 0);
    if (!tags.artist.isEmpty())
        av_dict_set(&oc->metadata, "artist", tags.artist.toUtf8().constData(), 0);
    // avformat_free_context frees this array and its chapters, so both come from FFmpeg's
    // allocator.
    oc->chapters = static_cast<AVChapter **>(av_calloc(tags.chapters.size() + 1, sizeof(AVChapter *)));
    for (const Id3Chapter &c : tags.chapters) {
        AVChapter *ch = static_cast<AVChapter *>(av_mallocz(sizeof(AVChapter)));
        ch->id = oc->nb_chapters;
        ch->time_base = AVRational{1, 1000};
        ch->start = c.startMs;
        ch->end = c.endMs;
        av_dict_set(&ch->metadata, "title", c.title.toUtf8().constData(), 0);
        oc->chapters[oc->nb_chapters++] = ch;
    }
    if (avio_open(&oc->pb, out.toUtf8().constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(oc, nullptr) < 0)
        throw std::runtime_error("cannot start the remux output");
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == 0) {
            // Writing the header may have changed the output time base, so it is read here and not
            // earlier.
            av_packet_rescale_ts(pkt, ic->streams[0]->time_base, os->time_base);
            pkt->stream_index = 0;
            pkt->pos = -1;
            av_interleaved_write_frame(oc, pkt);
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The trailer completes the file's index, so it has to come before the output is closed and
    // read back.
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
    avformat_close_input(&ic);
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("no remux output");
    return f.readAll();
}
