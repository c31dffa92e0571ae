/*
 * Opens a backup archive and serves its entries from one index built at open. Opening walks the
 * whole file once, inflates each counted entry to measure it against the limits, digests the JSON
 * entries and parses the manifest. Later reads look a name up in the index, start a fresh walk at
 * the stored offset and compare what they find with what was recorded, so a file changed in
 * between is refused. Closing may happen while a read runs: a flag stops the read at its next
 * check, and shared ownership keeps the file open until then.
 */
#include "features/backup/data/backup_reader.h"

#include "features/backup/data/backup_zip.h"
#include "features/backup/domain/backup_error.h"
#include "features/backup/domain/backup_types.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Entries above this size are held to the ratio limit.
constexpr qint64 kRatioFloor = 1 << 20;
// How much a walk may have read ahead of the data it handed out (one read block and some headers).
constexpr qint64 kReadAhead = 320 * 1024;

// Oversized entries, a changed file and a closed reader all share this kind; only the detail text
// tells them apart.
BackupException damaged(const QString &detail)
{
    return BackupException(BackupErrorKind::notAnArchive, detail);
}

// A file that cannot be opened or holds fewer than two bytes counts as having no signature.
bool hasZipSignature(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(2);
    return head.size() == 2 && head[0] == 'P' && head[1] == 'K';
}

// Decides which size cap an entry gets and whether it is digested at open. The comparison is
// case-sensitive, so "x.JSON" is not JSON here.
bool isJsonName(QByteArrayView name)
{
    return name.endsWith(".json") || name.endsWith(".ndjson");
}

} // namespace

BackupNdjsonLines::BackupNdjsonLines(QString entryName, qint64 maxLine, std::function<void(const QJsonObject &)> row)
    : m_entryName(std::move(entryName)), m_maxLine(maxLine), m_row(std::move(row))
{
}

// Splits the stream into lines at "\n", "\r" or "\r\n", however the blocks are cut. A line that
// lies whole in one block is parsed in place; one that crosses blocks is gathered in m_pending
// first.
void BackupNdjsonLines::feed(const char *data, qint64 size)
{
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        // The flag outlives the call: a block ending in "\r" followed by one starting with "\n" is
        // a single line end. Without it the "\n" would count as an empty line and shift every
        // later line number by one.
        if (m_afterCr) {
            m_afterCr = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const char *q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        if (q == end) {
            hold(p, q - p);
            return;
        }
        if (m_pending.isEmpty()) {
            checkLength(q - p);
            // The array only borrows the block's bytes, which is enough because parse does not
            // keep it.
            parse(QByteArray::fromRawData(p, q - p));
        } else {
            hold(p, q - p);
            parse(m_pending);
            m_pending.clear();
        }
        m_afterCr = *q == '\r';
        p = q + 1;
    }
}

// Parses a last line that has no line end. It must follow the last feed, or that row is lost.
void BackupNdjsonLines::finish()
{
    if (!m_pending.isEmpty())
        parse(m_pending);
    m_pending.clear();
}

void BackupNdjsonLines::checkLength(qint64 length) const
{
    // A line of exactly m_maxLine bytes passes. The line is not counted until parse runs, hence
    // the + 1 in the message.
    if (length > m_maxLine)
        throw BackupException(BackupErrorKind::malformedManifest,
                              QStringLiteral("%1 line %2: longer than %3 bytes").arg(m_entryName, QString::number(m_line + 1), QString::number(m_maxLine)));
}

void BackupNdjsonLines::hold(const char *data, qint64 size)
{
    // Checked before appending, so the buffer cannot grow past the limit even when no line end
    // ever comes.
    checkLength(m_pending.size() + size);
    m_pending.append(data, size);
}

void BackupNdjsonLines::parse(const QByteArray &text)
{
    // Blank lines are counted although they give no row, so the numbers in messages match the text
    // as an editor shows it.
    ++m_line;
    if (QByteArrayView(text).trimmed().isEmpty())
        return;
    if (!QByteArrayView(text).isValidUtf8())
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("%1 line %2: not UTF-8 text").arg(m_entryName, QString::number(m_line)));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object");
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("%1 line %2: %3").arg(m_entryName, QString::number(m_line), why));
    }
    m_row(doc.object());
}

BackupFolder BackupReader::folderOf(QByteArrayView name)
{
    static const std::pair<QByteArrayView, BackupFolder> folders[] = {
        {"data", BackupFolder::data},     {"chapters", BackupFolder::chapters},       {"books", BackupFolder::books},
        {"covers", BackupFolder::covers}, {"portraits", BackupFolder::portraits},     {"backgrounds", BackupFolder::backgrounds},
        {"fonts", BackupFolder::fonts}};
    // A name without a slash and one that starts with a slash both belong to no folder:
    // "books/k/a" gives "books", "a.json" gives other.
    const qsizetype slash = name.indexOf('/');
    if (slash <= 0)
        return BackupFolder::other;
    const QByteArrayView top = name.first(slash);
    for (const auto &[folder, kind] : folders) {
        if (top == folder)
            return kind;
    }
    return BackupFolder::other;
}

// Hashes the first two levels with their slashes, so "books/k/sections/1" and "books/k/a" share
// the hash of "books/k/". The lowest bit is set to keep a real hash from being 0, which stands for
// a name with fewer than two slashes.
quint64 BackupReader::folderHashOf(QByteArrayView name) const
{
    const qsizetype first = name.indexOf('/');
    const qsizetype second = first < 0 ? -1 : name.indexOf('/', first + 1);
    return second < 0 ? 0 : quint64(qHash(name.first(second + 1), m_seed)) | 1;
}

std::unique_ptr<BackupReader> BackupReader::open(const QString &path, const BackupReadLimits &limits)
{
    if (!QFileInfo::exists(path))
        throw BackupException(BackupErrorKind::io, QStringLiteral("file does not exist"));
    if (!hasZipSignature(path))
        throw BackupException(BackupErrorKind::notAnArchive, QStringLiteral("missing PK signature"));
    std::unique_ptr<BackupReader> reader(new BackupReader());
    reader->m_path = path;
    reader->m_limits = limits;
    // Kept for the reader's life, since hashes stored in the slots are compared with ones made by
    // later calls.
    reader->m_seed = size_t(QHashSeed::globalSeed());
    // A refusal keeps its own kind; other standard exceptions are reported as a damaged archive.
    // Either way the caller gets no half-built reader.
    try {
        reader->m_file = BackupArchiveFile::open(path);
        reader->walkAtOpen();
    } catch (const BackupException &) {
        reader->close();
        throw;
    } catch (const std::exception &error) {
        reader->close();
        throw damaged(QString::fromUtf8(error.what()));
    }
    return reader;
}

BackupReader::~BackupReader()
{
    close();
}

// Fills m_slots in file order, one slot per header, including directories and entries that do not
// count. forEachEntry steps through headers and slots side by side, so leaving one out would put
// the two out of step.
void BackupReader::walkAtOpen()
{
    // A link, a pipe or a device is never a file of the archive, whatever its local header seems to say: its
    // text would otherwise be written in a file's place. The type is the one the directory gives the records of
    // the entry's name, read before the walk; a name that any record gives another type, and a name that the
    // directory does not list (no type to go by), is no file. An archive whose directory cannot be read is
    // refused.
    const BackupZipDirectory directory = backupZipDirectory(m_file, QFileInfo(m_path).fileName(), m_limits.maxEntries);
    BackupZipWalk walk(m_file, 0, QFileInfo(m_path).fileName());
    BackupZipWalk::Header header;
    QSet<QByteArray> jsonSeen;
    std::optional<QByteArray> manifestBytes;
    const QByteArray manifestName = BackupEntry::manifest.toUtf8();
    // The entries that are no file, by their place among the slots, with their names for the report.
    QHash<quint32, QByteArray> notFiles;
    // Bytes of the entries already finished; the running entry is added to it for the total limit.
    qint64 inflated = 0;
    // The ratio of an entry is checked again once the next header says exactly where its data ended.
    QString previousName;
    // The span runs from the entry's header to the end of its data and is at least 1 to keep the
    // division valid. A 10 MiB entry within 10 KiB gives 1024, which is refused when maxRatio is
    // below that. Entries of up to 1 MiB are exempt.
    const auto checkRatio = [&](const Slot &slot, qint64 end) {
        const qint64 span = std::max<qint64>(end - slot.offset, 1);
        if (slot.size > kRatioFloor && slot.size / span > m_limits.maxRatio)
            throw damaged(QStringLiteral("entry %1 inflates too far").arg(previousName));
    };
    while (walk.next(header)) {
        if (qint64(m_slots.size()) >= m_limits.maxEntries)
            throw damaged(QStringLiteral("the archive holds more than %1 entries").arg(m_limits.maxEntries));
        // The previous entry ends where this header starts. This has to come before previousName
        // is replaced, or the message would name the wrong entry.
        if (!m_slots.empty())
            checkRatio(m_slots.back(), header.offset);
        Slot slot;
        slot.key = BackupEntryKey::of(header.name);
        slot.offset = header.offset;
        slot.folder = folderOf(header.name);
        slot.folderHash = folderHashOf(header.name);
        const bool isDirectory = header.name.endsWith('/');
        slot.counted = header.regular && directory.isFile(slot.key);
        const QString name = QString::fromUtf8(header.name);
        previousName = name;
        // Of two JSON entries with one name only the first is ever read (or its digest checked).
        const bool firstJson = isJsonName(header.name) && !isDirectory && !jsonSeen.contains(header.name);
        if (firstJson)
            jsonSeen.insert(header.name);
        // The slot is pushed at the end of the turn, so the present size of m_slots is the index
        // it will get. The digests below use the same index.
        if (!slot.counted && !isDirectory)
            notFiles.insert(quint32(m_slots.size()), header.name);
        if (slot.counted) {
            const bool json = isJsonName(header.name);
            const bool isManifest = firstJson && header.name == manifestName;
            const qint64 cap = json ? m_limits.maxJsonEntryBytes : m_limits.maxEntryBytes;
            QCryptographicHash hash(QCryptographicHash::Sha256);
            QByteArray collected;
            const qint64 start = walk.position();
            qint64 produced = 0;
            const char *data = nullptr;
            while (const qint64 n = walk.nextBlock(data)) {
                produced += n;
                // The limits are tested block by block, so an entry that inflates without end is
                // stopped soon after it passes one, not after it has been inflated whole.
                if (produced > cap)
                    throw damaged(QStringLiteral("entry ") + name + QStringLiteral(" is larger than ") + QString::number(cap) + QStringLiteral(" bytes"));
                if (inflated + produced > m_limits.maxTotalBytes)
                    throw damaged(QStringLiteral("the archive inflates to more than %1 bytes").arg(m_limits.maxTotalBytes));
                // While an entry is read its compressed bytes are known only up to what was read ahead.
                if (produced > kRatioFloor && produced / (walk.position() - start + kReadAhead) > m_limits.maxRatio)
                    throw damaged(QStringLiteral("entry %1 inflates too far").arg(name));
                // Digesting during the measuring walk lets a later read compare with the manifest
                // before it hands out a single row.
                if (firstJson)
                    hash.addData(QByteArrayView(data, n));
                if (isManifest)
                    collected.append(data, n);
            }
            slot.size = produced;
            inflated += produced;
            if (firstJson)
                m_jsonDigests.insert(quint32(m_slots.size()), hash.result());
            if (isManifest)
                manifestBytes = std::move(collected);
        }
        m_slots.push_back(slot);
    }
    // No header follows the last entry, so the end of the file bounds its data. That span also
    // takes in the archive's directory, which makes this check a little looser than the others.
    if (!m_slots.empty())
        checkRatio(m_slots.back(), m_file->size());

    // Of two entries with one name, the first decides: when it is no file, nothing of that name counts, and it
    // is named for the report.
    std::vector<quint32> byKey;
    byKey.reserve(m_slots.size());
    for (quint32 i = 0; i < m_slots.size(); ++i)
        byKey.push_back(i);
    // Stable, so entries with equal keys stay in file order and the first in the file comes first.
    // With keys B, A, B in slots 0, 1, 2 the order is 1, 0, 2; slot 2 then stops counting and
    // m_byKey becomes 1, 0.
    std::stable_sort(byKey.begin(), byKey.end(), [this](quint32 a, quint32 b) { return m_slots[a].key < m_slots[b].key; });
    for (size_t i = 0; i < byKey.size(); ++i) {
        Slot &slot = m_slots[byKey[i]];
        const bool first = i == 0 || !(m_slots[byKey[i - 1]].key == slot.key);
        if (first && notFiles.contains(byKey[i]))
            m_irregular << QString::fromUtf8(notFiles.value(byKey[i]));
        if (!first && slot.counted) {
            slot.counted = false;
            m_jsonDigests.remove(byKey[i]);
        }
        if (slot.counted)
            m_byKey.push_back(byKey[i]);
    }
    m_irregular.sort();
    m_byKey.shrink_to_fit();
    // Summed after the duplicates were dropped, so it can be smaller than inflated, which includes
    // them.
    for (const Slot &slot : m_slots) {
        if (slot.counted)
            m_totalBytes += slot.size;
    }

    // Also reached when the first entry of the manifest's name is no file: a later one of that
    // name is not collected.
    if (!manifestBytes)
        throw BackupException(BackupErrorKind::missingManifest);
    if (manifestBytes->isEmpty())
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("manifest entry is empty"));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(*manifestBytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw BackupException(BackupErrorKind::malformedManifest, parseError.errorString());
    if (!doc.isObject())
        throw BackupException(BackupErrorKind::malformedManifest, QStringLiteral("the manifest is not a JSON object"));
    m_manifest = BackupManifest::fromJson(doc.object(), *manifestBytes);
    // A name listed more than once keeps its first digest.
    for (const auto &[name, digest] : m_manifest.checksums) {
        if (!m_digests.contains(name))
            m_digests.insert(name, digest);
    }
}

// Binary search over m_byKey, which holds the counted slots in key order, so an entry that does
// not count is as good as absent. The result points into m_slots; callers subtract m_slots.data()
// to get its index.
const BackupReader::Slot *BackupReader::find(const QString &name) const
{
    const BackupEntryKey key = BackupEntryKey::of(name.toUtf8());
    const auto it = std::lower_bound(m_byKey.begin(), m_byKey.end(), key,
                                     [this](quint32 index, const BackupEntryKey &k) { return m_slots[index].key < k; });
    if (it == m_byKey.end() || !(m_slots[*it].key == key))
        return nullptr;
    return &m_slots[*it];
}

// An absent entry and an empty one both give 0.
qint64 BackupReader::entrySize(const QString &name) const
{
    const Slot *slot = find(name);
    return slot ? slot->size : 0;
}

// Folders are named with both slashes, as "books/k/". "books/k" has no second slash, hashes to 0
// and matches nothing. A folder given twice is counted once, because the hashes form a set.
qint64 BackupReader::bytesInFolders(const QStringList &folders) const
{
    QSet<quint64> wanted;
    for (const QString &folder : folders)
        wanted.insert(folderHashOf(folder.toUtf8()));
    qint64 total = 0;
    for (const Slot &slot : m_slots) {
        if (slot.counted && slot.folderHash != 0 && wanted.contains(slot.folderHash))
            total += slot.size;
    }
    return total;
}

qint64 BackupReader::entriesInFolders(const QStringList &folders) const
{
    QSet<quint64> wanted;
    for (const QString &folder : folders)
        wanted.insert(folderHashOf(folder.toUtf8()));
    qint64 count = 0;
    for (const Slot &slot : m_slots) {
        if (slot.counted && slot.folderHash != 0 && wanted.contains(slot.folderHash))
            ++count;
    }
    return count;
}

// The copy made under the lock keeps the file open for its holder even if close runs right after.
std::shared_ptr<BackupArchiveFile> BackupReader::file() const
{
    QMutexLocker lock(&m_fileLock);
    return m_file;
}

void BackupReader::checkOpen(const QString &entryName) const
{
    if (m_closed.load())
        throw damaged(entryName + QStringLiteral(": the archive was closed"));
}

// Starts a walk at a slot's stored offset and reads its header, so the walk is left in front of
// that entry's data. A different name or offset there means the file was changed.
std::unique_ptr<BackupZipWalk> BackupReader::walkAt(size_t index, const QString &entryName, QByteArray *name) const
{
    checkOpen(entryName);
    const Slot &slot = m_slots[index];
    std::shared_ptr<BackupArchiveFile> archive = file();
    // close may run between the check above and the copy, in which case the pointer is null.
    if (!archive)
        throw damaged(entryName + QStringLiteral(": the archive was closed"));
    auto walk = std::make_unique<BackupZipWalk>(std::move(archive), slot.offset, entryName);
    BackupZipWalk::Header header;
    if (!walk->next(header) || !(BackupEntryKey::of(header.name) == slot.key) || header.offset != slot.offset)
        throw damaged(entryName + QStringLiteral(": the archive changed since it was opened"));
    if (name)
        *name = std::move(header.name);
    return walk;
}

// Expects a walk standing at the slot's data. The size is tested before each block is passed on,
// so take does not receive more than slot.size bytes.
void BackupReader::streamEntry(BackupZipWalk &walk, const Slot &slot, const QString &entryName,
                               const std::function<void(const char *, qint64)> &take, const BackupCancelToken *token) const
{
    qint64 produced = 0;
    const char *data = nullptr;
    while (const qint64 n = walk.nextBlock(data)) {
        produced += n;
        if (produced > slot.size)
            throw damaged(entryName + QStringLiteral(": the archive changed since it was opened"));
        if (m_closed.load())
            throw damaged(entryName + QStringLiteral(": the archive was closed"));
        if (token)
            token->check();
        take(data, n);
    }
    // A shortened entry shows only here, when take has already had all the data there was.
    if (produced != slot.size)
        throw damaged(entryName + QStringLiteral(": the archive changed since it was opened"));
}

// Compares the digest taken at open with the manifest's. An empty result means that the manifest
// lists none for this name; a listed entry for which no digest was taken is a mismatch. The slot
// must be an element of m_slots, as its index comes from its address.
QByteArray BackupReader::expectedDigest(const QString &entryName, const Slot &slot) const
{
    const QString expected = m_digests.value(entryName);
    if (expected.isEmpty())
        return {};
    const QByteArray taken = m_jsonDigests.value(quint32(&slot - m_slots.data()));
    if (QString::fromLatin1(taken.toHex()) != expected)
        throw BackupException(BackupErrorKind::checksumMismatch, entryName);
    return taken;
}

void BackupReader::readNdjson(const QString &entryName, const std::function<void(const QJsonObject &)> &row,
                              const BackupCancelToken *token)
{
    checkOpen(entryName);
    const Slot *slot = find(entryName);
    if (!slot || slot->size == 0)
        return;
    // Refused before any row is used; the bytes are digested again as they come, in case the file changed.
    const QByteArray expected = expectedDigest(entryName, *slot);
    const auto walk = walkAt(size_t(slot - m_slots.data()), entryName);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    BackupNdjsonLines lines(entryName, m_limits.maxLineBytes, row);
    streamEntry(*walk, *slot, entryName, [&](const char *data, qint64 size) {
        hash.addData(QByteArrayView(data, size));
        lines.feed(data, size);
    }, token);
    lines.finish();
    // This second check runs after the rows were handed out, so a caller has to be ready to
    // discard them when it throws.
    if (!expected.isEmpty() && hash.result() != expected)
        throw BackupException(BackupErrorKind::checksumMismatch, entryName);
}

std::optional<QJsonObject> BackupReader::readJsonObject(const QString &entryName)
{
    checkOpen(entryName);
    const Slot *slot = find(entryName);
    if (!slot || slot->size == 0)
        return std::nullopt;
    const QByteArray expected = expectedDigest(entryName, *slot);
    const auto walk = walkAt(size_t(slot - m_slots.data()), entryName);
    QByteArray bytes;
    // The size was measured at open by inflating the entry, not taken from its header.
    bytes.reserve(qsizetype(slot->size));
    streamEntry(*walk, *slot, entryName, [&](const char *data, qint64 size) { bytes.append(data, size); });
    // Unlike the row reader, this one holds everything back until the digest matches.
    if (!expected.isEmpty() && QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) != expected)
        throw BackupException(BackupErrorKind::checksumMismatch, entryName);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw BackupException(BackupErrorKind::malformedManifest,
                              entryName + QStringLiteral(": ")
                                  + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object")));
    return doc.object();
}

void BackupReader::Entry::stream(const std::function<void(const char *, qint64)> &take)
{
    // The walk only moves forward, so an entry's data can be had once. The flag is set before
    // reading, so a failed attempt counts too; copyTo, readAll and extractTo share it.
    if (std::exchange(m_read, true))
        throw damaged(m_name + QStringLiteral(": read twice in one walk"));
    m_reader.streamEntry(m_walk, m_slot, m_name, take, m_token);
}

void BackupReader::Entry::copyTo(int fd)
{
    stream([fd](const char *p, qint64 left) {
        // write may take only part of a block: of 65536 bytes it may accept 40000, and the next
        // turn sends the other 25536. An interrupted call is repeated. The descriptor stays the
        // caller's to close.
        while (left > 0) {
            const ssize_t w = ::write(fd, p, size_t(left));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                throw lastSystemFailure();
            }
            p += w;
            left -= w;
        }
    });
}

QByteArray BackupReader::Entry::readAll(qint64 cap)
{
    // Refused before any memory is reserved.
    if (m_size > cap)
        throw damaged(QStringLiteral("entry %1 is larger than %2 bytes").arg(m_name, QString::number(cap)));
    QByteArray bytes;
    bytes.reserve(qsizetype(m_size));
    stream([&](const char *data, qint64 size) { bytes.append(data, size); });
    return bytes;
}

// Visits the counted entries of the given folders in file order with a single walk. For covers in
// slots 1 and 3 of five, it starts at 1, passes 2 without a visit and stops after 3.
void BackupReader::forEachEntry(std::initializer_list<BackupFolder> folders, const std::function<void(Entry &)> &visit,
                                const BackupCancelToken *token)
{
    const auto wanted = [&](const Slot &slot) {
        return slot.counted && std::find(folders.begin(), folders.end(), slot.folder) != folders.end();
    };
    const auto first = std::find_if(m_slots.begin(), m_slots.end(), wanted);
    if (first == m_slots.end())
        return;
    // A reverse iterator's base lies one past its element, so the step back gives the last wanted
    // slot. One exists, since the forward search found it.
    const auto last = std::find_if(m_slots.rbegin(), m_slots.rend(), wanted).base() - 1;
    size_t index = size_t(first - m_slots.begin());
    const size_t end = size_t(last - m_slots.begin());
    QByteArray name;
    const auto walk = walkAt(index, QFileInfo(m_path).fileName(), &name);
    BackupZipWalk::Header header;
    while (true) {
        const Slot &slot = m_slots[index];
        if (wanted(slot)) {
            // The entry refers to the running walk and ends with this turn, so visit must not keep
            // it. Visit may leave the data unread.
            Entry entry(*this, *walk, slot, QString::fromUtf8(name), token);
            visit(entry);
        }
        if (index == end)
            break;
        if (token)
            token->check();
        checkOpen(QFileInfo(m_path).fileName());
        ++index;
        // Each header must match the slot of the same index, including those that are not visited.
        if (!walk->next(header) || !(BackupEntryKey::of(header.name) == m_slots[index].key))
            throw damaged(QFileInfo(m_path).fileName() + QStringLiteral(": the archive changed since it was opened"));
        name = std::move(header.name);
    }
}

// The slots hold keys but no names, so the names are read from the headers again; each call walks
// the archive.
QStringList BackupReader::entriesUnder(const QString &prefix)
{
    QStringList out;
    forEachEntry({BackupFolder::other, BackupFolder::data, BackupFolder::chapters, BackupFolder::books, BackupFolder::covers,
                  BackupFolder::portraits, BackupFolder::backgrounds, BackupFolder::fonts},
                 [&](Entry &entry) {
                     if (entry.name().startsWith(prefix))
                         out << entry.name();
                 });
    return out;
}

// False means that there is no such entry; other failures are thrown.
bool BackupReader::extractTo(const QString &entryName, const QString &file)
{
    checkOpen(entryName);
    const Slot *slot = find(entryName);
    if (!slot)
        return false;
    const auto walk = walkAt(size_t(slot - m_slots.data()), entryName);
    Entry entry(*this, *walk, *slot, entryName, nullptr);
    entry.extractTo(file);
    return true;
}

void BackupReader::Entry::extractTo(const QString &file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray path = QFile::encodeName(file);
    // An existing file is overwritten, but a link at the final name makes the open fail instead of
    // being written through. A parent directory that could not be created shows up here as well.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw mapFileSystemFailure(lastSystemFailure(), m_name);
    // Whatever goes wrong, the descriptor is closed and the partial file removed. File system
    // failures are rethrown with the entry's name; others, such as a changed archive, pass as they
    // are.
    try {
        copyTo(fd);
    } catch (const FileSystemFailure &failure) {
        ::close(fd);
        ::unlink(path.constData());
        throw mapFileSystemFailure(failure, m_name);
    } catch (...) {
        ::close(fd);
        ::unlink(path.constData());
        throw;
    }
    // Some write errors are reported only by close, so the file is complete only once this
    // succeeds. The failure is recorded before unlink, which could overwrite errno.
    if (::close(fd) != 0) {
        const FileSystemFailure failure = lastSystemFailure();
        ::unlink(path.constData());
        throw mapFileSystemFailure(failure, m_name);
    }
}

// May be called again, as the destructor does after a failed open. The flag goes first, so running
// reads see it even while the lock is waited for.
void BackupReader::close()
{
    m_closed.store(true);
    // A walk under way keeps the file until it notices; nothing new starts.
    QMutexLocker lock(&m_fileLock);
    m_file.reset();
}
