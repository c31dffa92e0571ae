#include "features/books/data/book_format_sniffer.h"

#include "features/books/data/audio/audio_container_sniffer.h"
#include "features/books/data/comic/local_comic_parser.h"

#include <QFile>

SniffResult sniffBookFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw BookFileError(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()).toStdString());
    const qint64 length = file.size();
    if (length == 0)
        return SniffResult::unknown();
    const QByteArray head = file.read(kSniffHeadBytes);
    if (file.error() != QFileDevice::NoError)
        throw BookFileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());

    if (head.size() >= 4 && head.startsWith("%PDF"))
        return SniffResult::book(BookFormat::pdf);
    if (head.size() >= 2 && head.startsWith("PK")) {
        // The DOCX marker is the main part's name in the central directory at the end of the file.
        if (!file.seek(length > kSniffZipTailBytes ? length - kSniffZipTailBytes : 0))
            throw BookFileError(QStringLiteral("cannot seek in %1").arg(path).toStdString());
        const QByteArray tail = file.read(kSniffZipTailBytes);
        if (file.error() != QFileDevice::NoError)
            throw BookFileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
        file.close();
        if (tail.contains("word/document.xml"))
            return SniffResult::book(BookFormat::docx);
        if (isComicArchive(path))
            return SniffResult::book(BookFormat::cbz);
        return SniffResult::book(BookFormat::epub);
    }
    file.close();
    if (head.size() >= 6 && head.startsWith("Rar!\x1A\x07"))
        return SniffResult::book(BookFormat::cbr);
    if (isMobiHeader(head))
        return SniffResult::book(BookFormat::mobi);
    if (std::optional<AudioContainer> audio = sniffAudioContainer(head))
        return SniffResult::book(*audio == AudioContainer::mp4 ? BookFormat::m4b : BookFormat::mp3);
    if (head.size() >= 8 && head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return SniffResult::legacyOffice();
    if (isTarHeader(head))
        return SniffResult::book(BookFormat::cbt);
    if (looksLikeText(head))
        return SniffResult::book(BookFormat::txt);
    return SniffResult::unknown();
}

bool isMobiHeader(QByteArrayView head)
{
    if (head.size() < 68)
        return false;
    const QByteArrayView type = head.sliced(60, 8);
    return type == "BOOKMOBI" || type == "TEXtREAd";
}

bool looksLikeText(QByteArrayView head)
{
    if (head.isEmpty())
        return false;
    if (head.size() >= 2 && (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")))
        return true;
    if (head.size() >= 3 && head.startsWith("\xEF\xBB\xBF"))
        return true;
    qint64 controls = 0;
    for (char c : head) {
        const quint8 b = quint8(c);
        if (b == 0)
            return false;
        if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0C && b != 0x0D)
            ++controls;
    }
    return controls * 100 < head.size();
}

bool looksLikeHtml(QByteArrayView bytes)
{
    const QByteArray first = bytes.first(std::min<qsizetype>(bytes.size(), 2048)).toByteArray().toLower();
    return first.contains("<!doctype html") || first.contains("<html") || first.contains("<head>")
        || first.contains("<body");
}

const QStringList &bookFormatExtensionList()
{
    static const QStringList list = [] {
        QStringList l;
        for (BookFormat f : kAllBookFormats)
            l += bookFormatExtensions(f);
        return l;
    }();
    return list;
}

const QStringList &folderSyncExtensionList()
{
    static const QStringList list = [] {
        QStringList l;
        for (BookFormat f : kAllBookFormats) {
            if (f == BookFormat::mp3)
                continue;
            l += f == BookFormat::m4b ? QStringList{"m4b"} : bookFormatExtensions(f);
        }
        return l;
    }();
    return list;
}
