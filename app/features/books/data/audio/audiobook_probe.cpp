/*
 * Opens an audio file with FFmpeg, held to the container sniffed earlier, and gathers its length,
 * chapters, tags and cover. The length comes from the demuxer unless that is missing or only
 * estimated from the bit rate; then an MP3 is walked header by header, and failing that every
 * packet is read. It must be known before the chapters, since normalizeChapters cuts them to it.
 * Failures leave as exceptions, with the input closed on the way out.
 */
#include "features/books/data/audio/audiobook_probe.h"
#include "features/books/data/local_import_result.h"

#include "features/books/data/audio/mp4_chapters.h"

#include <QFile>


#include <algorithm>
#include <optional>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace {

QString avError(int code)
{
    // av_strerror writes a generic text even for a code it does not know, so its result needs no
    // check.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Owns the demuxer context so that every exit closes it, including a cancelled scan. A failed
// avformat_open_input sets the pointer back to null, hence the test.
struct InputCloser
{
    AVFormatContext *ctx = nullptr;
    ~InputCloser()
    {
        if (ctx)
            avformat_close_input(&ctx);
    }
};

// A blank value counts as absent, which lets firstOf go on to its next key. Keys match without
// regard to case.
std::optional<QString> tag(const AVDictionary *dict, const char *key)
{
    const AVDictionaryEntry *e = av_dict_get(dict, key, nullptr, 0);
    if (!e || !e->value)
        return std::nullopt;
    const QString value = QString::fromUtf8(e->value).trimmed();
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

// The order of `keys` is the order of preference.
std::optional<QString> firstOf(const AVDictionary *dict, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        if (std::optional<QString> v = tag(dict, k))
            return v;
    return std::nullopt;
}

QString pictureMime(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_PNG: return QStringLiteral("image/png");
    case AV_CODEC_ID_MJPEG: return QStringLiteral("image/jpeg");
    case AV_CODEC_ID_GIF: return QStringLiteral("image/gif");
    case AV_CODEC_ID_BMP: return QStringLiteral("image/bmp");
    case AV_CODEC_ID_WEBP: return QStringLiteral("image/webp");
    case AV_CODEC_ID_TIFF: return QStringLiteral("image/tiff");
    default: break;
    }
    // The prefix keeps the promise that a cover's type holds a "/": a codec named "jpeg2000" gives
    // "image/jpeg2000".
    const QString name = QString::fromLatin1(avcodec_get_name(id));
    return name.contains(u'/') ? name : QStringLiteral("image/") + name;
}

std::optional<AudiobookCover> embeddedCover(const AVFormatContext *ctx)
{
    const AVStream *first = nullptr;
    const AVStream *front = nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream *st = ctx->streams[i];
        if (!(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (!first)
            first = st;
        // The first picture whose comment starts with "Cover" beats an earlier one labelled
        // otherwise; without such a label the first attached picture is taken.
        const std::optional<QString> kind = tag(st->metadata, "comment");
        if (!front && kind && kind->startsWith(QLatin1String("Cover")))
            front = st;
    }
    const AVStream *pick = front ? front : first;
    if (!pick || pick->attached_pic.size <= 0)
        return std::nullopt;
    // The bytes are copied, because the packet they sit in is freed when the input closes.
    return AudiobookCover{QByteArray(reinterpret_cast<const char *>(pick->attached_pic.data), pick->attached_pic.size),
                          pictureMime(pick->codecpar->codec_id)};
}

// The stream's length by reading every packet: the demuxer only estimates it from the bit rate when the file
// has no length header.
double scannedSeconds(AVFormatContext *ctx, int streamIndex, const std::function<bool()> &cancelled)
{
    const AVStream *st = ctx->streams[streamIndex];
    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        throw std::bad_alloc();
    int64_t sum = 0;
    int64_t read = 0;
    // Any negative result ends the loop, the end of the file as well as a read error, and the sum
    // so far is the length. The context is then at its end, so nothing after this may expect to
    // read packets from it.
    while (av_read_frame(ctx, pkt) >= 0) {
        // Cancellation is asked about once per 4096 packets. The packet is a raw pointer, so it
        // has to be freed by hand before the exception goes on.
        if ((++read & 4095) == 0) {
            try {
                throwIfParseCancelled(cancelled);
            } catch (...) {
                av_packet_free(&pkt);
                throw;
            }
        }
        // Packets of other streams, such as a cover picture, add nothing.
        if (pkt->stream_index == streamIndex && pkt->duration > 0)
            sum += pkt->duration;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The sum is in ticks of the stream's time base: 441000 ticks of 1/44100 s are 10 s.
    return double(sum) * av_q2d(st->time_base);
}

// The length of an MPEG audio stream of layer III from its frame headers alone, walking the file from frame to
// frame (the demuxer's packet parser costs far more per frame). None where the walk cannot be trusted: a
// free-format frame, headers that change sample rate, or a stretch of more than 64 KiB without a frame; the
// caller then reads the packets.
std::optional<double> walkedMp3Seconds(const QString &path, const std::function<bool()> &cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() < 4)
        return std::nullopt;
    const qint64 size = file.size();
    // Read in pieces into one buffer, each piece starting where the walk stands: only the headers are looked
    // at. The buffer is made once and filled again, so its pages are touched once per walk, not once per piece.
    constexpr qint64 kPiece = 1 << 20;
    QByteArray buffer(int(std::min(kPiece, size)), Qt::Uninitialized);
    qint64 pieceStart = 0, pieceSize = 0;
    // Gives a pointer to at least 10 bytes at `offset`, or to all that remain when the file ends
    // sooner, and null on a failed seek or short read. It refills the buffer as soon as fewer than
    // 10 bytes are left in it, so a header never straddles two pieces. The pointer holds only
    // until the next call.
    const auto at = [&](qint64 offset) -> const uchar * {
        if (offset < pieceStart || offset + 10 > pieceStart + pieceSize) {
            throwIfParseCancelled(cancelled);
            if (!file.seek(offset))
                return nullptr;
            pieceSize = std::max<qint64>(0, file.read(buffer.data(), buffer.size()));
            pieceStart = offset;
            if (pieceSize < std::min<qint64>(10, size - offset))
                return nullptr;
        }
        return reinterpret_cast<const uchar *>(buffer.constData()) + (offset - pieceStart);
    };
    static const int kbps1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const int kbps2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int rates[] = {44100, 48000, 32000};
    // The tag's size leaves out its own 10-byte header and the optional footer: size bytes 00 00
    // 02 01 mean 2 * 128 + 1 = 257, so the walk starts at 267, or at 277 with the footer flag 0x10
    // set.
    qint64 pos = 0;
    // An ID3v2 tag first (its size is four 7-bit bytes).
    if (const uchar *d = at(0); d && size >= 10 && d[0] == 'I' && d[1] == 'D' && d[2] == '3')
        pos = 10 + ((qint64(d[6] & 0x7F) << 21) | (qint64(d[7] & 0x7F) << 14) | (qint64(d[8] & 0x7F) << 7)
                    | qint64(d[9] & 0x7F)) + ((d[5] & 0x10) ? 10 : 0);
    qint64 samples = 0;
    int rate = 0;
    qint64 lostSince = -1;
    // Four bytes suffice for a frame header. A last frame cut short by the end of the file still
    // counts in full, as only its header is looked at.
    while (pos + 4 <= size) {
        const uchar *h = at(pos);
        if (!h)
            return std::nullopt;
        const int version = (h[1] >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const int bitrate = h[2] >> 4;
        const int rateIndex = (h[2] >> 2) & 3;
        const bool header = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && version != 1 && ((h[1] >> 1) & 3) == 1
                            && bitrate != 15 && rateIndex != 3;
        if (!header) {
            if (h[0] == 'T' && h[1] == 'A' && h[2] == 'G')
                break;  // the ID3v1 tag at the end
            // Remembers where the gap began and moves on one byte at a time; the next valid header
            // clears it, so the limit applies to each gap separately.
            if (lostSince < 0)
                lostSince = pos;
            else if (pos - lostSince > 65536)
                return std::nullopt;
            ++pos;
            continue;
        }
        // Index 0 stands for 0 kbit/s in the tables, from which no frame length can be computed;
        // without padding the walk would not advance at all.
        if (bitrate == 0)
            return std::nullopt;
        // The table holds the MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them, so
        // 44100 becomes 22050 or 11025.
        const int hz = rates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
        if (rate != 0 && hz != rate)
            return std::nullopt;
        rate = hz;
        lostSince = -1;
        const bool mpeg1 = version == 3;
        const int kbps = mpeg1 ? kbps1[bitrate] : kbps2[bitrate];
        // MPEG-1 at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, 418 with the
        // padding bit. The division must round down, or the next header would be missed.
        const qint64 length = qint64(mpeg1 ? 144 : 72) * kbps * 1000 / hz + ((h[2] >> 1) & 1);
        // Time is counted in samples per frame, not in bytes, so a changing bit rate does not
        // disturb the result: 1000 MPEG-1 frames at 44100 Hz last about 26.12 s.
        samples += mpeg1 ? 1152 : 576;
        pos += length;
    }
    // No frame was found at all; this also keeps the division below from dividing by zero.
    if (rate == 0)
        return std::nullopt;
    return double(samples) / rate;
}

}  // namespace

QList<AudiobookChapter> normalizeChapters(QList<AudiobookChapter> chapters, qint64 totalMs)
{
    // With a total of 10000, the starts 6000 "B", 2000 "A", 6000 "C" and 12000 "D" become "A"
    // 0..6000 and "B" 6000..10000.
    QList<AudiobookChapter> kept;
    for (const AudiobookChapter &c : chapters)
        if (c.startMs >= 0 && c.startMs < totalMs)
            kept.append(c);
    // The sort has to be stable: among chapters with the same start, the one listed first is the
    // one kept below.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const AudiobookChapter &a, const AudiobookChapter &b) { return a.startMs < b.startMs; });
    QList<AudiobookChapter> distinct;
    for (const AudiobookChapter &c : kept)
        if (distinct.isEmpty() || distinct.last().startMs != c.startMs)
            distinct.append(c);
    if (distinct.isEmpty())
        return {{QString(), 0, totalMs}};
    // The ends passed in are ignored and rebuilt from the next start, so an unknown end of -1 does
    // not survive.
    QList<AudiobookChapter> out;
    for (qsizetype i = 0; i < distinct.size(); ++i)
        out.append({distinct[i].title.trimmed(), i == 0 ? 0 : distinct[i].startMs,
                    i + 1 < distinct.size() ? distinct[i + 1].startMs : totalMs});
    return out;
}

AudiobookInfo probeAudiobook(const QString &path, AudioContainer container, bool wantCover,
                             const std::function<bool()> &cancelled)
{
    {
        // Opened only to report a file that cannot be opened in Qt's words, and closed again
        // before the demuxer opens it.
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw AudiobookProbeException(QStringLiteral("cannot open: ") + f.errorString());
    }
    // The log level is one setting for the whole process, so this silences FFmpeg outside the
    // probe too.
    av_log_set_level(AV_LOG_QUIET);
    const bool mp3 = container == AudioContainer::mp3;
    const char *demuxer = mp3 ? "mp3" : "mov";
    // Only this file, only as the sniffed container: a crafted file reaches no other file, playlist or address.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", demuxer, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    InputCloser input;
    // The "file:" prefix below keeps a path with a colon in it from being read as a protocol name.
    const QByteArray local = path.toUtf8();
    const int opened = avformat_open_input(&input.ctx, ("file:" + local).constData(), av_find_input_format(demuxer),
                                           &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed before the result
    // is checked, on success and failure alike.
    av_dict_free(&options);
    if (opened < 0)
        throw AudiobookProbeException(QStringLiteral("unreadable: ") + avError(opened));
    if (const int found = avformat_find_stream_info(input.ctx, nullptr); found < 0)
        throw AudiobookProbeException(QStringLiteral("unreadable: ") + avError(found));
    const int audio = av_find_best_stream(input.ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio < 0)
        throw AudiobookProbeException(QStringLiteral("unreadable: no audio stream"));
    const AVCodecID codec = input.ctx->streams[audio]->codecpar->codec_id;
    // The MP3 demuxer also accepts other MPEG audio layers, which are refused here; for MP4 the
    // codec is not restricted.
    if (mp3 && codec != AV_CODEC_ID_MP3)
        throw AudiobookProbeException(QStringLiteral("not MPEG layer III: ")
                                      + (codec == AV_CODEC_ID_NONE ? QStringLiteral("null")
                                                                   : QString::fromLatin1(avcodec_get_name(codec))));

    double seconds = input.ctx->duration == AV_NOPTS_VALUE ? 0.0 : double(input.ctx->duration) / AV_TIME_BASE;
    // An estimate from the bit rate can be far off when the rate varies. The cheap walk goes
    // first, and the full packet scan runs only for an MP4 or when the walk gives up.
    if (input.ctx->duration == AV_NOPTS_VALUE || input.ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        const std::optional<double> walked = mp3 ? walkedMp3Seconds(path, cancelled) : std::nullopt;
        seconds = walked ? *walked : scannedSeconds(input.ctx, audio, cancelled);
    }
    if (!std::isfinite(seconds) || seconds <= 0)
        throw AudiobookProbeException(QStringLiteral("no playable length"));
    // A length of 0.0004 s passes the test above but rounds to 0, so the rounded value is tested
    // again to keep totalMs positive.
    const qint64 totalMs = std::llround(seconds * 1000.0);
    if (totalMs <= 0)
        throw AudiobookProbeException(QStringLiteral("no playable length"));

    QList<AudiobookChapter> chapters;
    for (unsigned i = 0; i < input.ctx->nb_chapters; ++i) {
        const AVChapter *c = input.ctx->chapters[i];
        const AVRational ms{1, 1000};
        // Converts from the chapter's own time base: 66150 ticks of 1/44100 s become 1500 ms.
        const auto toMs = [&](int64_t v) { return qint64(av_rescale_q_rnd(v, c->time_base, ms, AV_ROUND_NEAR_INF)); };
        chapters.append({tag(c->metadata, "title").value_or(QString()), toMs(c->start),
                         c->end == AV_NOPTS_VALUE ? -1 : toMs(c->end)});
    }
    if (!mp3) {
        const Mp4ChapterSources sources = readMp4ChapterSources(path);
        // The Nero list replaces FFmpeg's chapters only when the file has no chapter track; an
        // empty list leaves them as they are.
        if (!sources.hasChapterTrack && !sources.nero.isEmpty())
            chapters = sources.nero;
    }

    AudiobookInfo info;
    info.totalMs = totalMs;
    info.chapters = normalizeChapters(chapters, totalMs);
    const AVDictionary *tags = input.ctx->metadata;
    // The preference depends on the container: with album "Voyage" and title "Part 1", an MP3 is
    // called "Voyage" and an MP4 "Part 1".
    info.title = mp3 ? firstOf(tags, {"album", "title"}) : firstOf(tags, {"title", "album"});
    info.author = firstOf(tags, {"artist", "album_artist"});
    // The composer stands in when no artist is named, and only the first of a list: "A; B" gives
    // "A". A value such as "; B" gives an empty name, which is reset below so that the author is
    // either absent or has text.
    if (!info.author)
        if (std::optional<QString> composers = tag(tags, "composer"))
            info.author = composers->section(u';', 0, 0).trimmed();
    if (info.author && info.author->isEmpty())
        info.author.reset();
    if (wantCover)
        info.cover = embeddedCover(input.ctx);
    return info;
}
