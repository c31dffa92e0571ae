#pragma once

#include "features/books/data/book_parse_limits.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

struct zip;
struct zip_source;

// The archive cannot be opened (kind Decode) or one of the caps was passed (kind Limit).
class ZipError : public std::runtime_error
{
public:
    // Overrun: an entry's stream ran on past the size its directory declares (damage, a crafted archive, or an
    // encrypted entry opened with a wrong password that its one check byte let through).
    enum Kind { Decode, Limit, Overrun };
    ZipError(Kind kind, const QString &message)
        : std::runtime_error(message.toStdString()), kind(kind), message(message)
    {
    }
    Kind kind;
    QString message;
};

// A read-only ZIP archive over bytes in memory or a file, read through libzip. Entries are looked up by
// name and read into memory one at a time; nothing is ever extracted to disk.
class ZipArchive
{
public:
    struct Entry
    {
        QString name;
        bool isDirectory = false;
        qint64 size = 0;
        qint64 compressedSize = 0;
        quint64 index = 0;
        bool encrypted = false;  // the entry's data is encrypted (general-purpose flag bit 0)
        quint32 crc = 0;         // the CRC-32 the directory stores
    };

    static ZipArchive fromBytes(QByteArray bytes, const BookParseLimits &limits = BookParseLimits::defaults());
    static ZipArchive fromFile(const QString &path, const BookParseLimits &limits = BookParseLimits::defaults());
    ZipArchive(ZipArchive &&other) noexcept;
    ZipArchive &operator=(ZipArchive &&) = delete;
    ZipArchive(const ZipArchive &) = delete;
    ~ZipArchive();

    const QList<Entry> &entries() const { return m_entries; }
    // The first file entry with exactly this name.
    const Entry *find(const QString &name) const;
    // The entry's bytes, or nullopt when it cannot be read (encrypted, damaged; lastError() says why). Throws
    // ZipError(Limit) when the entry or the running total passes a cap.
    std::optional<QByteArray> read(const Entry &entry);
    // The password that encrypted entries are read with (traditional and AES); empty for none.
    void setPassword(const QByteArray &password);
    const QString &lastError() const { return m_lastError; }

private:
    ZipArchive(const BookParseLimits &limits) : m_limits(limits) {}
    void loadDirectory();

    BookParseLimits m_limits;
    QByteArray m_bytes;
    ::zip *m_zip = nullptr;
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_byName;
    qint64 m_totalRead = 0;
    qint64 m_sourceSize = 0;
    QString m_lastError;
};
