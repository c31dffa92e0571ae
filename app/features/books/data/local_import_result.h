#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

// The one format-free model every book reader produces. Plain values only: a result is built in a worker
// thread and handed to the importer whole. Offsets are UTF-16 code units of the block text after navigation
// markers were removed.

struct LocalImportImage
{
    QByteArray bytes;  // encoded picture, owning its storage
    QString ext;       // "jpg", "png", ... without the dot
    bool operator==(const LocalImportImage &) const = default;
};

struct LocalImportAnchor
{
    QString id;  // exactly as written in the marker (whitespace already "%20")
    int offset = 0;
    bool isNote = false;
    bool operator==(const LocalImportAnchor &) const = default;
};

struct LocalImportLink
{
    int start = 0;
    int end = 0;  // exclusive
    QString target;
    bool isNoteRef = false;
    bool operator==(const LocalImportLink &) const = default;
};

// One paragraph group or one picture: exactly one of text and image is set.
struct LocalImportBlock
{
    std::optional<QString> text;
    std::optional<LocalImportImage> image;
    QList<LocalImportAnchor> anchors;
    QList<LocalImportLink> links;

    LocalImportBlock() = default;
    explicit LocalImportBlock(QString text, QList<LocalImportAnchor> anchors = {},
                              QList<LocalImportLink> links = {})
        : text(std::move(text)), anchors(std::move(anchors)), links(std::move(links))
    {
    }
    // A picture carries no links, but it may carry the anchors that pointed at its place.
    static LocalImportBlock ofImage(LocalImportImage image, QList<LocalImportAnchor> anchors = {})
    {
        LocalImportBlock b;
        b.image = std::move(image);
        b.anchors = std::move(anchors);
        return b;
    }
    bool operator==(const LocalImportBlock &) const = default;
};

struct LocalImportSection
{
    QString title;  // empty: the importer numbers it
    QList<LocalImportBlock> blocks;
    bool operator==(const LocalImportSection &) const = default;
};

struct LocalTocEntry
{
    QString title;
    int depth = 0;
    std::optional<QString> target;
    bool operator==(const LocalTocEntry &) const = default;
};

struct LocalImportResult
{
    QString title;
    std::optional<QString> author;
    QList<LocalImportSection> sections;
    std::optional<QByteArray> coverBytes;
    std::optional<QString> coverExt;  // set exactly when coverBytes is
    QList<LocalTocEntry> toc;
    bool operator==(const LocalImportResult &) const = default;
};

// ---- Errors -------------------------------------------------------------------------------------------
// Every reader failure is one of these classes; the text form is a contract (the importer logs it and the
// import queue keeps it on the failed task).
class BookParseError : public std::exception
{
public:
    const QString &toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

protected:
    explicit BookParseError(const QString &text) : m_text(text), m_utf8(text.toUtf8()) {}

private:
    QString m_text;
    QByteArray m_utf8;
};

#define VELMORA_PLAIN_BOOK_ERROR(Name)                                                                      \
    class Name : public BookParseError                                                                   \
    {                                                                                                    \
    public:                                                                                              \
        Name() : BookParseError(QStringLiteral(#Name)) {}                                                \
    };

// Reason-carrying classes print "Name(" + reason + ")"; a null reason prints nothing in between.
#define VELMORA_REASON_BOOK_ERROR(Name)                                                                     \
    class Name : public BookParseError                                                                   \
    {                                                                                                    \
    public:                                                                                              \
        explicit Name(std::optional<QString> reason = std::nullopt)                                      \
            : BookParseError(QStringLiteral(#Name "(") + reason.value_or(QString()) + u')'),             \
              reason(std::move(reason))                                                                  \
        {                                                                                                \
        }                                                                                                \
        std::optional<QString> reason;                                                                   \
    };

VELMORA_REASON_BOOK_ERROR(EpubMalformedError)
VELMORA_PLAIN_BOOK_ERROR(EpubEmptyError)
VELMORA_REASON_BOOK_ERROR(MobiMalformedError)
VELMORA_PLAIN_BOOK_ERROR(MobiUnsupportedCompressionError)
VELMORA_REASON_BOOK_ERROR(DocxMalformedError)
VELMORA_REASON_BOOK_ERROR(PdfMalformedError)
VELMORA_PLAIN_BOOK_ERROR(PdfEncryptedError)
VELMORA_PLAIN_BOOK_ERROR(PdfScannedError)
VELMORA_PLAIN_BOOK_ERROR(TextEmptyError)
VELMORA_PLAIN_BOOK_ERROR(LegacyOfficeFormatError)
VELMORA_PLAIN_BOOK_ERROR(ImportCancelledError)
// The importer's own names for a DRM-protected book; raised by the EPUB and MOBI readers.
VELMORA_PLAIN_BOOK_ERROR(EpubDrmError)
VELMORA_PLAIN_BOOK_ERROR(MobiDrmError)

#undef VELMORA_PLAIN_BOOK_ERROR
#undef VELMORA_REASON_BOOK_ERROR

// Asked by the readers between sections, records and paragraphs, on the parsing thread (so an atomic flag
// stands behind it); a true answer ends the parse with ImportCancelledError.
using BookParseCancelled = std::function<bool()>;
// True once the process has begun to exit (endBookWorkForExit, book_file_io.h): every parse then ends at its
// next check, whoever started it and whatever callback it was given. Any thread.
bool bookWorkExitBegun() noexcept;
inline void throwIfParseCancelled(const BookParseCancelled &cancelled)
{
    if (bookWorkExitBegun() || (cancelled && cancelled()))
        throw ImportCancelledError();
}

// A book file that cannot be read (missing, unreadable): passed on to the caller as it is.
class BookFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
