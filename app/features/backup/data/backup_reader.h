#pragma once

#include "features/backup/data/backup_zip.h"
#include "features/backup/domain/backup_manifest.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class BackupCancelToken;

// What a backup archive may hold before it is refused as damaged. Each limit is held against the bytes the
// entries actually inflate to, as they are read: what an archive says of its sizes is never trusted.
struct BackupReadLimits
{
    qint64 maxEntries = 1'000'000;
    qint64 maxEntryBytes = 8ll << 30;     // one file entry (an audiobook part)
    qint64 maxJsonEntryBytes = 1ll << 30; // one table or object entry
    qint64 maxLineBytes = 16ll << 20;     // one row of a table entry, held whole while it is decoded
    qint64 maxTotalBytes = 256ll << 30;   // the whole archive inflated
    // Inflated / compressed, for entries above 1 MiB: above what deflate can reach (about 1032:1), so only the
    // other methods libarchive reads can trip it; what deflate makes is bounded by the sizes above.
    qint64 maxRatio = 2000;

    static BackupReadLimits defaults() { return {}; }
};

// The folder at the top of an entry's name, which says what kind of file it is.
enum class BackupFolder : quint8 { other, data, chapters, books, covers, portraits, backgrounds, fonts };

// Splits an NDJSON entry into its rows as its bytes come, looking at each byte once: LF, CR LF and a lone CR
// end a line (CR LF also when a piece ends between them), the last line needs no line end, and lines are
// counted from 1, blank ones too. Only a line still open at a piece's end is copied, and no further than the
// line limit. Throws malformedManifest ("<entry> line <n>: ...") for a line that is not one JSON object or is
// too long; `row` may throw to stop.
class BackupNdjsonLines
{
public:
    BackupNdjsonLines(QString entryName, qint64 maxLine, std::function<void(const QJsonObject &)> row);
    void feed(const char *data, qint64 size);
    // The last line, when the entry does not end with a line end.
    void finish();

private:
    void checkLength(qint64 length) const;
    void hold(const char *data, qint64 size);
    void parse(const QByteArray &text);

    const QString m_entryName;
    const qint64 m_maxLine;
    const std::function<void(const QJsonObject &)> m_row;
    QByteArray m_pending;
    qint64 m_line = 0;
    bool m_afterCr = false;
};

// Reads a backup archive through libarchive's streaming ZIP reader. Open walks the archive once, front to back
// (every entry inflated and counted, each JSON entry's SHA-256 taken, the manifest kept), and keeps a few dozen
// bytes for each entry: a digest of its name, where its local header lies and its size. Later reads start a
// walk at an entry's local header. Only regular file entries count (directory, link and device entries are
// invisible), and of two entries with one name the first counts. A JSON entry whose digest differs from the
// manifest's is refused on its first read, before any of it is used. Reads are safe from several threads
// (each walk reads the file on its own); the index does not change after open. Failures are BackupException.
class BackupReader
{
    // One local entry of the archive, counted or not, in the order of the file.
    struct Slot
    {
        BackupEntryKey key;
        quint64 folderHash = 0; // of the first two levels of its name
        qint64 offset = 0;
        qint64 size = 0;
        BackupFolder folder = BackupFolder::other;
        bool counted = false; // a regular file, and the first entry of its name
    };


public:
    static std::unique_ptr<BackupReader> open(const QString &path, const BackupReadLimits &limits = BackupReadLimits::defaults());
    ~BackupReader();

    const BackupManifest &manifest() const { return m_manifest; }
    const QString &path() const { return m_path; }
    bool hasEntry(const QString &name) const { return find(name) != nullptr; }
    // An entry's inflated size (0 for no such entry), and the sum over all counted entries.
    qint64 entrySize(const QString &name) const;
    qint64 totalSize() const { return m_totalBytes; }
    // The names of the entries that are links, devices or other non-files, sorted: never read, only reported.
    const QStringList &irregularEntries() const { return m_irregular; }
    // The inflated size of the counted entries below these folders ("books/<dir>/"; a folder is the first two
    // levels of a name).
    qint64 bytesInFolders(const QStringList &folders) const;
    // How many counted entries lie below these folders (as above).
    qint64 entriesInFolders(const QStringList &folders) const;

    // Each JSON object line of an NDJSON entry, in order (blank lines passed over), split in one pass over the
    // entry. A missing or empty entry yields nothing. Throws checksumMismatch (before the first row), or
    // malformedManifest ("<entry> line <n>: ..."), also for a line longer than the limit; `row` may throw to
    // stop; `token` (when given) is checked as the entry is read, so one endless line can be cancelled.
    void readNdjson(const QString &entryName, const std::function<void(const QJsonObject &)> &row,
                    const BackupCancelToken *token = nullptr);
    std::optional<QJsonObject> readJsonObject(const QString &entryName);

    // One counted file entry met by a walk; its data may be read once, while the walk is at it.
    class Entry
    {
    public:
        const QString &name() const { return m_name; }
        qint64 size() const { return m_size; }
        // Streams the entry into `fd` (open for writing). Throws notAnArchive for a damaged entry and
        // FileSystemFailure for a failed write.
        void copyTo(int fd);
        // The whole entry; notAnArchive when it is larger than `cap`.
        QByteArray readAll(qint64 cap);
        // The entry's bytes piece by piece, as they are inflated (`take`'s pointer holds only during the call).
        void read(const std::function<void(const char *, qint64)> &take) { stream(take); }
        // Writes the entry to `file` (parents created, created or truncated, a link at the path not
        // followed). A failed write deletes the partial file and throws diskFull or io.
        void extractTo(const QString &file);

    private:
        friend class BackupReader;
        Entry(const BackupReader &reader, BackupZipWalk &walk, const Slot &slot, QString name, const BackupCancelToken *token)
            : m_reader(reader), m_walk(walk), m_slot(slot), m_name(std::move(name)), m_size(slot.size), m_token(token)
        {
        }
        void stream(const std::function<void(const char *, qint64)> &take);
        const BackupReader &m_reader;
        BackupZipWalk &m_walk;
        const Slot &m_slot;
        QString m_name;
        qint64 m_size;
        const BackupCancelToken *m_token;
        bool m_read = false;
    };
    // Every counted file entry in these folders, in the order the archive holds them (one walk, which starts
    // at the first such entry and ends after the last). `visit` may read the entry or leave it; `token` (when
    // given) is checked between entries and while one is read.
    void forEachEntry(std::initializer_list<BackupFolder> folders, const std::function<void(Entry &)> &visit,
                      const BackupCancelToken *token = nullptr);
    // The counted file entries whose names begin with `prefix`, in archive order (a walk over the folders the
    // prefix can lie in).
    QStringList entriesUnder(const QString &prefix);
    // Extracts an entry to `file` (parents created, created or truncated, a link at the path not followed);
    // false when there is no such entry. A failed write deletes the partial file and throws diskFull or io.
    bool extractTo(const QString &entryName, const QString &file);
    // Later reads fail; a walk under way stops at its next chunk.
    void close();

    static BackupFolder folderOf(QByteArrayView name);

private:
    BackupReader() = default;
    quint64 folderHashOf(QByteArrayView name) const;
    void walkAtOpen();
    // The counted entry of that name, or null.
    const Slot *find(const QString &name) const;
    std::shared_ptr<BackupArchiveFile> file() const;
    void checkOpen(const QString &entryName) const;
    // A walk positioned at the entry of slot `index`, checked to be still the one the index holds.
    std::unique_ptr<BackupZipWalk> walkAt(size_t index, const QString &entryName, QByteArray *name = nullptr) const;
    // Streams the current entry of `walk` (the one `slot` describes), checking its size and the reader's state.
    void streamEntry(BackupZipWalk &walk, const Slot &slot, const QString &entryName,
                     const std::function<void(const char *, qint64)> &take, const BackupCancelToken *token = nullptr) const;
    // The digest the manifest gives for a JSON entry, checked against the one taken at open.
    QByteArray expectedDigest(const QString &entryName, const Slot &slot) const;

    QString m_path;
    BackupReadLimits m_limits;
    std::shared_ptr<BackupArchiveFile> m_file;
    mutable QMutex m_fileLock; // over m_file, which close() lets go of while walks may still hold it
    std::atomic<bool> m_closed{false};
    size_t m_seed = 0;
    std::vector<Slot> m_slots;
    std::vector<quint32> m_byKey; // the counted slots, by key
    QHash<quint32, QByteArray> m_jsonDigests; // slot index → SHA-256 taken at open (raw)
    qint64 m_totalBytes = 0;
    QStringList m_irregular;
    BackupManifest m_manifest;
    QHash<QString, QString> m_digests; // from the manifest
};
