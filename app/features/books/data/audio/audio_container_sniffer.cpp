/*
 * Decides from the leading bytes alone, testing for an MP4 box, then an ID3 tag, then a bare MPEG
 * frame header; every test checks the size first, so empty or short input gives nullopt.
 */
#include "features/books/data/audio/audio_container_sniffer.h"

std::optional<AudioContainer> sniffAudioContainer(QByteArrayView b)
{
    if (b.size() >= 12 && b.sliced(4, 4) == "ftyp") {
        const QByteArrayView brand = b.sliced(8, 4);
        for (const char *still : {"heic", "heix", "heim", "heis", "hevc", "mif1", "msf1", "avif", "avis"})
            if (brand == still)
                return std::nullopt;
        return AudioContainer::mp4;
    }
    if (b.size() >= 3 && b.first(3) == "ID3")
        return AudioContainer::mp3;
    if (b.size() >= 4) {
        const quint8 b0 = quint8(b[0]), b1 = quint8(b[1]), b2 = quint8(b[2]);
        // For example FF FB 90 passes: version bits 3, layer bits 1, bit-rate index 9, rate index
        // 0.
        if (b0 == 0xFF && (b1 & 0xE0) == 0xE0 && ((b1 >> 3) & 3) != 1 && ((b1 >> 1) & 3) == 1 && (b2 >> 4) != 15
            && ((b2 >> 2) & 3) != 3)
            return AudioContainer::mp3;
    }
    return std::nullopt;
}
