/*
 * Tells a file's format from its first bytes, plus its last ones for a ZIP. sniffBookFormat loads
 * these once and offers them to the byte test of each table row in ascending sniff order until one
 * accepts, so specific tests must come before permissive ones. isMobiHeader and looksLikeText
 * serve as such tests, called through the table in book_formats.cpp.
 */
#include "features/books/data/book_format_sniffer.h"

#include <QFile>

#include <algorithm>

namespace {

// A legacy Office document is no book, but is told apart so that its import says what it is. Its test runs
// between the formats' own: after the audio containers, before TAR and plain text.
constexpr int kLegacyOfficeSniffOrder = 60;

bool isLegacyOffice(QByteArrayView head)
{
    return head.size() >= 8 && head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

const QList<const BookFormatSpec *> &formatsInSniffOrder()
{
    // Sorted on first use and kept; the pointers stay valid because they lead into a static,
    // constant table.
    static const QList<const BookFormatSpec *> order = [] {
        QList<const BookFormatSpec *> specs;
        for (const BookFormatSpec &spec : bookFormatTable())
            specs += &spec;
        // Rows with equal sniff orders keep their table order, so the result does not vary.
        std::stable_sort(specs.begin(), specs.end(),
                         [](const BookFormatSpec *a, const BookFormatSpec *b) { return a->sniffOrder < b->sniffOrder; });
        return specs;
    }();
    return order;
}

} // namespace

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
    BookSniffInput input{path, head, {}};
    QByteArray tail;
    if (input.isZip()) {
        // A 300,000-byte file is read from offset 37,856; one no longer than the tail is read from
        // 0.
        if (!file.seek(length > kSniffZipTailBytes ? length - kSniffZipTailBytes : 0))
            throw BookFileError(QStringLiteral("cannot seek in %1").arg(path).toStdString());
        tail = file.read(kSniffZipTailBytes);
        if (file.error() != QFileDevice::NoError)
            throw BookFileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
        input.zipTail = tail;
    }
    // The comic archive test opens the file again by its path.
    file.close();

    bool legacyAsked = false;
    for (const BookFormatSpec *spec : formatsInSniffOrder()) {
        // The signature is tested on reaching the first row above 60: after M4B and MP3 (50, 51)
        // and before CBT (70).
        if (!legacyAsked && spec->sniffOrder > kLegacyOfficeSniffOrder) {
            legacyAsked = true;
            if (isLegacyOffice(head))
                return SniffResult::legacyOffice();
        }
        if (spec->sniff(input))
            return SniffResult::book(spec->format);
    }
    // Still asks when no row sorts above 60 and the loop therefore never did.
    if (!legacyAsked && isLegacyOffice(head))
        return SniffResult::legacyOffice();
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
    // Byte-order marks are accepted first, since UTF-16 text usually has zero bytes, which the
    // loop rejects.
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
    // Less than 1 % may be control characters: in 8,192 bytes 81 pass (8,100 < 8,192) and 82 do
    // not.
    return controls * 100 < head.size();
}

bool looksLikeHtml(QByteArrayView bytes)
{
    const QByteArray first = bytes.first(std::min<qsizetype>(bytes.size(), 2048)).toByteArray().toLower();
    // "<head>" keeps its bracket so that "<header" does not match; "<html" and "<body" stay open
    // for attributes.
    return first.contains("<!doctype html") || first.contains("<html") || first.contains("<head>")
        || first.contains("<body");
}
