/*
 * Builds gzip-compressed tars in memory from a list of entries and gives the SHA-256 of bytes as
 * hex, so a test can serve an archive and publish the matching checksum without a file on disk.
 */
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QString>
#include <archive.h>
#include <archive_entry.h>

// Voice archives built in the tests: gzip-compressed tars of files, folders and links, and their checksums.
struct ArchiveEntry {
    QString name;
    // A file's contents or a symlink's target path; a dir entry leaves it unread.
    QByteArray data;
    enum Kind { file, dir, symlink } kind = file;
};

// A gzip-compressed tar of the entries.
inline QByteArray tarGz(const QList<ArchiveEntry> &entries)
{
    // libarchive writes straight into this fixed buffer, so it has to hold the whole compressed
    // archive; the unused rest is cut off at the end.
    QByteArray bytes(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_memory(a, bytes.data(), size_t(bytes.size()), &used);
    for (const ArchiveEntry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, e.name.toUtf8().constData());
        archive_entry_set_perm(entry, 0644);
        if (e.kind == ArchiveEntry::dir) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else if (e.kind == ArchiveEntry::symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink_utf8(entry, e.data.constData());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            // The tar header carries the size, so it is set before the header is written.
            archive_entry_set_size(entry, e.data.size());
        }
        archive_write_header(a, entry);
        if (e.kind == ArchiveEntry::file)
            archive_write_data(a, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the gzip stream and the tar's end blocks, so used is final only after it.
    archive_write_close(a);
    archive_write_free(a);
    bytes.resize(qsizetype(used));
    return bytes;
}

inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}
