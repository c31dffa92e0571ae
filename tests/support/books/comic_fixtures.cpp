/*
 * Makes comic pages and packs them as ZIP, TAR or RAR archives in memory. ZIP and TAR go through
 * libzip and libarchive, while the RAR 4 and RAR 5 bytes are put together here from small
 * little-endian helpers, with page data stored uncompressed. In the RAR writers a header is built
 * first and then passed to a local `block` function that adds its checksum, and the entry's data
 * follows outside the header. Builders for ZIP and TAR throw when an entry is refused.
 */
#include "support/books/comic_fixtures.h"

#include "support/books/book_fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <archive.h>
#include <archive_entry.h>
#include <zip.h>
#include <zlib.h>

#include <stdexcept>

// The format name selects Qt's image writer, and a name without one ends in the exception.
QByteArray comicPage(int width, int height, const char *format, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter p(&image);
    p.setPen(Qt::white);
    // An outline of one pixel reaches from 2 to width - 3, so two pixels of the fill colour stay
    // on both sides: for a width of 100 it spans 2 to 97.
    p.drawRect(2, 2, width - 5, height - 5);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        throw std::runtime_error(std::string("cannot encode a page as ") + format);
    return bytes;
}

// Unlike buildZip, a repeated name is refused and throws. Encryption is set per entry, so one
// archive can mix plain and encrypted pages; the password is used for flagged entries alone.
QByteArray buildCbz(const QList<ComicEntry> &entries, const QByteArray &password, bool aes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *z = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    if (!z)
        throw std::runtime_error("zip open");
    zip_source_keep(out);
    for (const ComicEntry &e : entries) {
        zip_int64_t index;
        if (e.type == ComicEntry::directory) {
            index = zip_dir_add(z, e.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip reads this memory on closing, so `entries` must live until closeZipToBytes
            // returns.
            zip_source_t *src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            index = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        }
        if (index < 0)
            throw std::runtime_error("zip add");
        if (e.encrypted
            && zip_file_set_encryption(z, zip_uint64_t(index), aes ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE,
                                       password.constData())
                   != 0)
            throw std::runtime_error(std::string("zip encryption: ") + zip_strerror(z));
    }
    return closeZipToBytes(z, out);
}

QByteArray buildCbt(const QList<ComicEntry> &entries)
{
    // libarchive writes into a buffer of fixed size and fails when it is full, so this is a
    // generous upper estimate for headers, padding and the end mark. Two entries of 10,000 bytes
    // get 2048 + 65536 + 22048 = 89632 bytes.
    QByteArray bytes(entries.size() * 1024 + 64 * 1024, '\0');
    for (const ComicEntry &e : entries)
        bytes.resize(bytes.size() + e.data.size() + 1024);
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    // Keeps the last block from being padded to the full tar block size.
    archive_write_set_bytes_in_last_block(a, 1);
    if (archive_write_open_memory(a, bytes.data(), size_t(bytes.size()), &used) != ARCHIVE_OK)
        throw std::runtime_error("tar open");
    for (const ComicEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        switch (e.type) {
        case ComicEntry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, e.data.size());
            // A region is an offset and length inside `data`, which still has its full size with
            // the holes included; libarchive stores the listed regions.
            for (const auto &[offset, length] : e.dataRegions)
                archive_entry_sparse_add_entry(entry, offset, length);
            break;
        case ComicEntry::directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ComicEntry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink_utf8(entry, e.target.toUtf8().constData());
            break;
        case ComicEntry::hardlink:
            // A hard link is a regular entry with a link target; it has no data of its own, so
            // none is written for it below.
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink_utf8(entry, e.target.toUtf8().constData());
            break;
        }
        archive_entry_set_perm(entry, e.type == ComicEntry::directory ? 0755 : 0644);
        if (archive_write_header(a, entry) != ARCHIVE_OK)
            throw std::runtime_error(std::string("tar header: ") + archive_error_string(a));
        if (e.type == ComicEntry::file && !e.data.isEmpty())
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and so still changes `used`; the buffer can be cut to
    // length only afterwards.
    archive_write_close(a);
    archive_write_free(a);
    bytes.truncate(qsizetype(used));
    return bytes;
}

namespace {

quint32 crcOf(const QByteArray &b) { return quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size()))); }

void le16(QByteArray &b, quint32 v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
void le32(QByteArray &b, quint32 v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
// Seven bits per byte, lowest group first, with the top bit set while more follow: 300 becomes AC
// 02. The loop runs at least once, so 0 is written as one zero byte.
void vint(QByteArray &b, quint64 v)
{
    do {
        quint8 byte = v & 0x7F;
        v >>= 7;
        if (v)
            byte |= 0x80;
        b.append(char(byte));
    } while (v);
}

// Octal file type and permission bits. Hard links fall under the default and appear as regular
// files.
quint32 unixMode(const ComicEntry &e)
{
    switch (e.type) {
    case ComicEntry::directory: return 0040755;
    case ComicEntry::symlink: return 0120777;
    default: return 0100644;
    }
}

QByteArray rar4(const QList<ComicEntry> &entries)
{
    // The length is given because the signature ends in a zero byte, which a plain literal would
    // lose.
    QByteArray out("Rar!\x1A\x07\x00", 7);
    const auto block = [&out](const QByteArray &fromType) {
        // The checksum is the low half of a CRC-32 over everything from the type byte on, so the
        // header must be complete before it gets here.
        le16(out, crcOf(fromType) & 0xFFFF);
        out.append(fromType);
    };
    QByteArray main;
    main.append(char(0x73));
    le16(main, 0);
    // The size counts the two checksum bytes that `block` adds: 2 + 1 + 2 + 2, plus 6 reserved
    // bytes, makes 13.
    le16(main, 13);
    le16(main, 0);
    le32(main, 0);
    block(main);
    for (const ComicEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        // RAR 4 keeps a symbolic link's target as the entry's data.
        const QByteArray data = e.type == ComicEntry::symlink ? e.target.toUtf8() : e.data;
        QByteArray h;
        h.append(char(0x74));
        quint32 flags = 0x8000;
        // Just the header flag is set; the data itself is stored as it is.
        if (e.encrypted)
            flags |= 0x04;
        // All three dictionary size bits together mark a directory.
        if (e.type == ComicEntry::directory)
            flags |= 0xE0;
        le16(h, flags);
        // 32 bytes of fixed fields, checksum included, plus the name: "p1.jpg" gives 38.
        le16(h, quint32(32 + name.size()));
        le32(h, quint32(data.size()));  // packed = unpacked: stored
        le32(h, quint32(data.size()));
        h.append(char(3));               // Unix
        le32(h, crcOf(data));
        le32(h, 0x5A210000);             // some DOS date
        h.append(char(29));
        h.append(char(0x30));            // stored
        le16(h, quint32(name.size()));
        le32(h, unixMode(e));
        h.append(name);
        block(h);
        out.append(data);
    }
    QByteArray end;
    end.append(char(0x7B));
    le16(end, 0x4000);
    le16(end, 7);
    block(end);
    return out;
}

// A RAR 4 volume set of stored files: a new volume starts inside each entry named in `splitEntries` (its data cut
// in half), as a volume size would cut it. A part before the last carries the CRC of its own data, the last part
// the whole file's, as volumes do.
QList<QByteArray> rar4Volumes(const QList<ComicEntry> &entries, const QList<int> &splitEntries)
{
    QList<QByteArray> volumes;
    QByteArray out;
    const auto block = [&out](const QByteArray &fromType) {
        le16(out, crcOf(fromType) & 0xFFFF);
        out.append(fromType);
    };
    const auto begin = [&](bool first) {
        // `block` holds a reference to `out`, so it writes into the new volume after this
        // assignment.
        out = QByteArray("Rar!\x1A\x07\x00", 7);
        QByteArray main;
        main.append(char(0x73));
        le16(main, 0x0001 | 0x0010 | (first ? 0x0100 : 0)); // a volume, "partN" names, the first
        le16(main, 13);
        le16(main, 0);
        le32(main, 0);
        block(main);
    };
    const auto finish = [&](bool next) {
        QByteArray end;
        end.append(char(0x7B));
        le16(end, 0x4000 | (next ? 0x0001 : 0));
        le16(end, 7);
        block(end);
        volumes.append(out);
    };
    // `unpacked` is the size of the whole file even for a part, while the packed size is that of
    // the part.
    const auto file = [&](const QByteArray &name, const QByteArray &part, quint32 crc, quint32 unpacked, quint32 split) {
        QByteArray h;
        h.append(char(0x74));
        le16(h, 0x8000 | split);
        le16(h, quint32(32 + name.size()));
        le32(h, quint32(part.size()));
        le32(h, unpacked);
        h.append(char(3));
        le32(h, crc);
        le32(h, 0x5A210000);
        h.append(char(29));
        h.append(char(0x30));
        le16(h, quint32(name.size()));
        le32(h, 0100644);
        h.append(name);
        block(h);
        out.append(part);
    };
    begin(true);
    for (int i = 0; i < entries.size(); ++i) {
        const QByteArray name = entries[i].name.toUtf8();
        const QByteArray &data = entries[i].data;
        if (!splitEntries.contains(i)) {
            file(name, data, crcOf(data), quint32(data.size()), 0);
            continue;
        }
        // With an odd size the second part is longer: 5 bytes are cut into 2 and 3.
        const QByteArray head = data.left(data.size() / 2);
        const QByteArray tail = data.mid(data.size() / 2);
        // 0x02 says the file continues in the next volume, 0x01 that it began in the previous one.
        // Finishing and beginning must happen between the two parts, so n split entries give n + 1
        // volumes.
        file(name, head, crcOf(head), quint32(data.size()), 0x02);
        finish(true);
        begin(false);
        file(name, tail, crcOf(data), quint32(data.size()), 0x01);
    }
    finish(false);
    return volumes;
}

QByteArray rar5(const QList<ComicEntry> &entries)
{
    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    // The size counts the body alone, but the checksum covers the size field as well, so the size
    // is written first.
    const auto block = [&out](const QByteArray &body) {
        QByteArray sized;
        vint(sized, quint64(body.size()));
        sized.append(body);
        le32(out, crcOf(sized));
        out.append(sized);
    };
    QByteArray main;
    vint(main, 1);
    vint(main, 0);
    vint(main, 0);
    block(main);
    for (const ComicEntry &e : entries) {
        const QByteArray name = e.name.toUtf8();
        // Directories and symbolic links have no data here; a link's target travels in the extra
        // area.
        const QByteArray data = e.type == ComicEntry::directory ? QByteArray() : e.type == ComicEntry::symlink ? QByteArray() : e.data;
        QByteArray extra;
        if (e.type == ComicEntry::symlink) {
            // File system redirection record: type 5, redirection type 1 (Unix symlink), flags 0, target.
            QByteArray rec;
            vint(rec, 5);
            vint(rec, 1);
            vint(rec, 0);
            vint(rec, quint64(e.target.toUtf8().size()));
            rec.append(e.target.toUtf8());
            vint(extra, quint64(rec.size()));
            extra.append(rec);
        }
        if (e.encrypted) {
            // Encryption record: type 1, version 0, flags 0, KDF count 15, salt 16, IV 16.
            QByteArray rec;
            vint(rec, 1);
            vint(rec, 0);
            vint(rec, 0);
            rec.append(char(15));
            rec.append(QByteArray(32, '\x11'));
            // The size leaves itself out: 4 single bytes and 32 of salt and IV make 36. The page
            // data stays unencrypted.
            vint(extra, quint64(rec.size()));
            extra.append(rec);
        }
        QByteArray h;
        vint(h, 2);
        // 0x02 announces a data area and 0x01 an extra area. The extra size may be written only
        // with its flag, or a reader would take it for the data size and misread all later fields.
        vint(h, 0x02 | (extra.isEmpty() ? 0 : 0x01));
        if (!extra.isEmpty())
            vint(h, quint64(extra.size()));
        vint(h, quint64(data.size()));
        // 0x04 says that the CRC field is present, 0x01 marks a directory.
        vint(h, 0x04 | (e.type == ComicEntry::directory ? 0x01 : 0));
        vint(h, quint64(data.size()));
        vint(h, unixMode(e));
        le32(h, crcOf(data));
        vint(h, 0);  // version 0, stored, smallest dictionary
        vint(h, 1);  // Unix
        vint(h, quint64(name.size()));
        h.append(name);
        // The extra area has to be the last part of the header, since readers find it by counting
        // back from the end.
        h.append(extra);
        block(h);
        out.append(data);
    }
    QByteArray end;
    vint(end, 5);
    vint(end, 0);
    vint(end, 0);
    block(end);
    return out;
}

}  // namespace

// Any version other than 4 gives RAR 5.
QByteArray buildCbr(const QList<ComicEntry> &entries, int version)
{
    return version == 4 ? rar4(entries) : rar5(entries);
}

QList<QByteArray> buildCbrVolumes(const QList<ComicEntry> &entries, const QList<int> &splitEntries)
{
    return rar4Volumes(entries, splitEntries);
}
