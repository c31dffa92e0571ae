/*
 * Maps book formats to their short lower-case names and back, and sorts them into audio and comic
 * kinds. The switch in bookFormatName is the single source: the text form, the reverse lookup and
 * the default extension are all built from it.
 */
#include "features/books/data/local_import_result.h"

QString bookFormatName(BookFormat format)
{
    switch (format) {
    case BookFormat::epub: return QStringLiteral("epub");
    case BookFormat::pdf: return QStringLiteral("pdf");
    case BookFormat::txt: return QStringLiteral("txt");
    case BookFormat::mobi: return QStringLiteral("mobi");
    case BookFormat::docx: return QStringLiteral("docx");
    case BookFormat::m4b: return QStringLiteral("m4b");
    case BookFormat::mp3: return QStringLiteral("mp3");
    case BookFormat::cbz: return QStringLiteral("cbz");
    case BookFormat::cbt: return QStringLiteral("cbt");
    case BookFormat::cbr: return QStringLiteral("cbr");
    }
    // Reached only by a value that no case names; the caller then gets a null string.
    return {};
}

QString bookFormatText(BookFormat format)
{
    return QStringLiteral("BookFormat.") + bookFormatName(format);
}

std::optional<BookFormat> bookFormatFromName(const QString &name)
{
    // Exact, case-sensitive match: "epub" is found, while "EPUB" or the extension "azw3" gives
    // nullopt.
    for (BookFormat f : kAllBookFormats)
        if (bookFormatName(f) == name)
            return f;
    return std::nullopt;
}

QStringList bookFormatExtensions(BookFormat format)
{
    switch (format) {
    case BookFormat::mobi: return {"mobi", "prc", "azw", "azw3"};
    case BookFormat::m4b: return {"m4b", "m4a", "mp4"};
    // Here the name doubles as the only extension, so renaming such a format changes its extension
    // too.
    default: return {bookFormatName(format)};
    }
}

bool bookFormatIsAudio(BookFormat format)
{
    return format == BookFormat::m4b || format == BookFormat::mp3;
}

bool bookFormatIsComic(BookFormat format)
{
    return format == BookFormat::cbz || format == BookFormat::cbt || format == BookFormat::cbr;
}

bool bookFormatIsAudioName(const QString &name)
{
    // Repeats the bookFormatIsAudio pair as strings, so both must change together; "m4a" is an
    // extension, not a name, and gives false.
    return name == QLatin1String("m4b") || name == QLatin1String("mp3");
}
