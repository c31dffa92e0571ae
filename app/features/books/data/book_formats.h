#pragma once

#include "features/books/data/book_parse_limits.h"
#include "features/books/data/local_import_result.h"

#include <QByteArrayView>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Every book format the program takes is declared once, as one row of the table in book_formats.cpp: its
// stored name, what kind of book it makes, the file extensions and server media types it answers to, how its
// bytes are told apart, the reader that turns it into the parsed-book model and the file-size cap that reader
// keeps. The importer, the sniffer, the intake (pickers, drops, shares, links, linked folders) and the book
// servers read the table, so adding a format is one enum value, one row and its reader.

// Stored book formats, in declaration order; the value name is what user_books.format holds.
enum class BookFormat { epub, pdf, txt, mobi, docx, m4b, mp3, cbz, cbt, cbr };

// Where a format's books go after the sniff: the text readers, the audiobook player, the comic reader.
enum class BookFormatKind { text, audio, comic };

// What a format's byte test sees: the file's first bytes (at most kSniffHeadBytes) and, when they open a ZIP
// container, its tail (at most kSniffZipTailBytes, where the central directory is). The file itself is closed.
struct BookSniffInput
{
    QString path;
    QByteArrayView head;
    QByteArrayView zipTail;
    bool isZip() const { return head.size() >= 2 && head.startsWith("PK"); }
};

// What the importer hands a text reader. `onProgress` takes fractions of the parse from 0 to 1 on the calling
// thread; `sectionLabel` names a section the file leaves untitled and may be called on the parsing thread.
struct BookReadRequest
{
    QString path;
    QString fallbackTitle;
    QString notesTitle;
    BookParseLimits limits;
    BookParseCancelled isCancelled;
    std::function<void(double)> onProgress;
    std::function<QString(int)> sectionLabel;
};

struct BookReadResult
{
    LocalImportResult book;
    std::optional<QString> encoding;  // the decoder's name, for formats read as decoded text
};

using BookTextReader = QCoro::Task<BookReadResult> (*)(BookReadRequest request);
// A reader that does its whole work on the thread that calls it (a worker's), its progress unreported.
using BookTextReaderNow = BookReadResult (*)(const BookReadRequest &request);

struct BookFormatExtension
{
    QString name;          // lower case, without the dot
    bool linked = true;    // a download link ending in it is taken for a book
    bool scanned = true;   // a linked folder's scan picks it up
};

// One server media type group: every type of a group ranks alike when a feed offers several acquisitions
// (lower is preferred).
struct BookMediaTypes
{
    int rank = 0;
    QStringList types;
};

struct BookFormatSpec
{
    BookFormat format;
    QString name;
    BookFormatKind kind;
    QList<BookFormatExtension> extensions;
    QList<BookMediaTypes> mediaTypes;
    // Byte tests run in ascending `sniffOrder` (the first that matches names the format): a later test may
    // take for granted that no earlier one matched.
    int sniffOrder;
    bool (*sniff)(const BookSniffInput &input);
    // Text formats only; audio and comic books take the importer's routes of their kind.
    BookTextReader read = nullptr;
    // The whole-file cap its reader keeps (none: the format's own route bounds what it reads).
    qint64 BookParseLimits::*maxFileBytes = nullptr;
    // Sections the file leaves untitled are numbered by the importer ("Part 3").
    bool numbersUntitledSections = false;
    // The same reader as one synchronous call, for a format whose reader reports no progress: what a worker
    // that has the file already runs without returning to the UI thread first.
    BookTextReaderNow readNow = nullptr;
    // Its reader can find a table of contents or links, which the importer keeps beside the sections as the
    // book's navigation (nav.json); a book of any other format never has one.
    bool keepsNavigation = false;
};

// Every row, in BookFormat order.
const QList<BookFormatSpec> &bookFormatTable();
const BookFormatSpec &bookFormatSpec(BookFormat format);

// Extensions taken for a book although no format reads them, so that their import says why it cannot be
// read rather than the picker or the drop ignoring them ("cb7": a comic in a 7-Zip archive).
const QStringList &refusedBookExtensions();

QString bookFormatName(BookFormat format);                     // "epub"
QString bookFormatText(BookFormat format);                     // "BookFormat.epub"
std::optional<BookFormat> bookFormatFromName(const QString &name);
// The format a file name's extension stands for ("Book.TXT" → txt); none for another or no extension.
std::optional<BookFormat> bookFormatOfFileName(const QString &fileName);
// The whole-file cap the format's reader keeps under `limits`; 0 when it keeps none.
qint64 bookFormatFileCap(const BookParseLimits &limits, BookFormat format);
// The format's name as a user reads it ("TXT", "EPUB").
QString bookFormatLabel(BookFormat format);
QStringList bookFormatExtensions(BookFormat format);
bool bookFormatIsAudio(BookFormat format);
bool bookFormatIsComic(BookFormat format);
// For code that holds only the stored column value: exactly "m4b" or "mp3" (case-sensitive; null is false).
bool bookFormatIsAudioName(const QString &name);

// Every extension of every format, in format order.
const QStringList &bookFormatExtensionList();
// The linked-folder scan's list.
const QStringList &folderSyncExtensionList();
// What a picker, a drop, a share or the command line takes for a book: every format's extensions, then the
// refused ones.
const QStringList &importableBookExtensions();
// What a download link may end in: the importable extensions that are marked linked.
const QStringList &linkedBookExtensions();
// Every extension of the audio formats, in format order (the audiobook player's own picker).
const QStringList &audioBookExtensions();

// The rank of a server media type (already cut to its type and lower-cased), and the format it stands for.
std::optional<int> bookMediaTypeRank(const QString &type);
std::optional<BookFormat> bookFormatOfMediaType(const QString &type);
