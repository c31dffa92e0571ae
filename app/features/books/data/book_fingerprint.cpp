/*
 * Computes two identities with SHA-256: a short revision of a book's section texts and a full
 * digest of an imported file. Each section becomes a part made of its length and a shortened hash,
 * and the parts in order are hashed once more. Texts in memory and stored files take different
 * ways to the same parts; the two have to stay in step, or equal text would get different
 * revisions. The coroutines run the blocking work in a worker thread.
 */
#include "features/books/data/book_fingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include "features/books/data/book_file_io.h"

#include <openssl/evp.h>

namespace {

// Through libcrypto, which uses the processor's SHA instructions where it has them: a book's revision hashes every
// section's bytes, several times faster so than with Qt's portable code. The digest is the same.
QByteArray hexSha256(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; after any other answer Qt computes the digest.
    if (EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
}

} // namespace

QByteArray bookTextRevPart(QByteArrayView utf8)
{
    // A section of 5 bytes gives "5:", 16 hex digits and ";", 19 bytes in all. The length counts
    // UTF-8 bytes, not characters.
    return QByteArray::number(utf8.size()) + ':' + hexSha256(utf8).left(16) + ';';
}

QString bookTextRevOfParts(const QList<QByteArray> &parts)
{
    // With two sections of which the second is missing, the buffer becomes "v1;2;", the first
    // part, then "-;".
    QByteArray buffer = "v1;" + QByteArray::number(parts.size()) + ';';
    for (const QByteArray &part : parts)
        buffer += part;
    return QString::fromLatin1(hexSha256(buffer).left(16));
}

QString bookTextRev(const QList<std::optional<QString>> &sections)
{
    QList<QByteArray> parts;
    parts.reserve(sections.size());
    // A missing section and an empty one differ: "-;" against a part that begins with "0:".
    for (const std::optional<QString> &section : sections)
        parts.append(section ? bookTextRevPart(section->toUtf8()) : QByteArray("-;"));
    return bookTextRevOfParts(parts);
}

QString bookTextRev(const QStringList &sections)
{
    QList<std::optional<QString>> list;
    list.reserve(sections.size());
    for (const QString &s : sections)
        list.append(s);
    return bookTextRev(list);
}

QList<std::optional<QString>> readSectionFilesStrict(const QStringList &paths)
{
    QList<std::optional<QString>> texts;
    texts.reserve(paths.size());
    for (const QString &path : paths) {
        QFile file(path);
        if (!file.exists()) {
            texts.append(std::nullopt);
            continue;
        }
        if (!file.open(QIODevice::ReadOnly))
            throw FingerprintError(("cannot read " + path + ": " + file.errorString()).toStdString());
        const QByteArray bytes = file.readAll();
        // Stateless makes a sequence cut off at the end of the file an error instead of input kept
        // for a next call. hasError has to be asked after decode.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            throw FingerprintError(("not UTF-8: " + path).toStdString());
        texts.append(std::move(text));
    }
    return texts;
}

QCoro::Task<QList<std::optional<QString>>> readSectionFiles(QStringList paths)
{
    auto task = runBookWorker([paths]() { return readSectionFilesStrict(paths); });
    QList<std::optional<QString>> texts = co_await task;
    co_return texts;
}

namespace {

// The revision's part of one stored section. Valid UTF-8 is hashed as it is stored (decoding and encoding it
// again gives the same bytes); only a leading byte-order mark, which decoding drops, takes the long way.
QByteArray sectionFilePart(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArrayLiteral("-;");
    if (!file.open(QIODevice::ReadOnly))
        throw FingerprintError(("cannot read " + path + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (!QByteArrayView(bytes).isValidUtf8())
        throw FingerprintError(("not UTF-8: " + path).toStdString());
    // With the mark left in, a file of 3 + 5 bytes would count as 8 and hash differently from its
    // decoded text, which has 5.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        return bookTextRevPart(text.toUtf8());
    }
    return bookTextRevPart(bytes);
}

} // namespace

QCoro::Task<QString> bookTextRevOfFiles(QStringList paths)
{
    // Only the parts are collected, so the job holds the bytes of one section at a time.
    auto task = runBookWorker([paths]() {
        QList<QByteArray> parts;
        parts.reserve(paths.size());
        for (const QString &path : paths)
            parts.append(sectionFilePart(path));
        return bookTextRevOfParts(parts);
    });
    QString rev = co_await task;
    co_return rev;
}

FileFingerprint fileFingerprintSync(const QString &path, const std::function<bool()> &cancelled)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FingerprintError(("cannot read " + path + ": " + file.errorString()).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // 4 << 20 is 4,194,304 bytes. The buffer starts uninitialized and is reused, which is why only
    // the first `got` bytes are hashed below.
    QByteArray chunk(4 << 20, Qt::Uninitialized);
    for (;;) {
        // Asked before each read, the first included. A 10 MiB file typically takes reads of 4, 4
        // and 2 MiB and one that returns 0.
        throwIfParseCancelled(cancelled);
        const qint64 got = file.read(chunk.data(), chunk.size());
        if (got < 0)
            throw FingerprintError(("read failed: " + path).toStdString());
        if (got == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    return {QString::fromLatin1(hash.result().toHex()), file.size()};
}

QCoro::Task<FileFingerprint> fileFingerprint(QString path)
{
    auto task = runBookWorker([path]() { return fileFingerprintSync(path); });
    FileFingerprint fingerprint = co_await task;
    co_return fingerprint;
}
