#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

// One chapter of an exported book: its title and plain text (paragraphs separated by blank lines or line
// breaks).
struct EpubChapter {
    int idx = 0;
    QString title;
    QString text;
};

struct EpubBook {
    QString novelKey;
    QString title;
    QString author;
    QString language = QStringLiteral("en");
    // Image bytes; left out unless they are a JPEG, PNG, GIF or WebP picture.
    std::optional<QByteArray> cover;
    QList<EpubChapter> chapters;
    QDateTime modified;
};

enum class EpubWriteErrorKind { diskFull, io, cancelled };

class EpubWriteError : public std::runtime_error
{
public:
    EpubWriteError(EpubWriteErrorKind kind, const std::string &what) : std::runtime_error(what), m_kind(kind) {}
    EpubWriteErrorKind kind() const { return m_kind; }

private:
    EpubWriteErrorKind m_kind;
};

// The book's identifier: a name-based UUID of the novel key, the same in every export.
QString epubIdentifierFor(const QString &novelKey);
// A file name from the title: no path separators, no "..", no control characters, at most 80 characters,
// ending in ".epub".
QString epubFileNameFor(const QString &title);
// Text as XML character data: "&", "<", ">", quotes escaped; characters XML does not allow dropped.
QString epubXmlText(const QString &text);
// The media type of picture bytes, by their signature; none for anything else.
std::optional<QString> sniffImageMediaType(const QByteArray &bytes);

// Writes an EPUB 3 file: "mimetype" first and stored, the container, the package document, the navigation
// document and an NCX for older readers, one XHTML file per chapter and the cover when there is one.
// `progress(done, total)` is called after each chapter; returning false cancels. On any failure the file at
// `path` is removed and EpubWriteError is thrown.
void writeEpub(const EpubBook &book, const QString &path, const std::function<bool(int, int)> &progress = {});
