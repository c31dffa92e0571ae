/*
 * Checks how import failures become words for the user and short codes for storage. The first test
 * feeds exceptions to importErrorCopy, which picks the text by exception class and by whether the
 * import came from a link. The second turns exceptions into folder codes with
 * folderImportErrorCode, back into exceptions with folderImportErrorFor, and into codes again,
 * expecting the same code. Both run over tables of exception pointers, so no import has to fail
 * for real.
 */
#include "features/book_intake/domain/import_error_copy.h"
#include "features/books/data/local_book_importer.h"
#include "l10n/localizations.h"

#include <gtest/gtest.h>

namespace {

// Despite its name it throws nothing: it builds an E from the arguments and wraps it in a pointer
// that a table can hold. E has to be named at the call, since it can't be deduced from the
// arguments.
template <class E, class... A>
std::exception_ptr raise(A &&...args)
{
    return std::make_exception_ptr(E(std::forward<A>(args)...));
}

TEST(ImportErrorCopy, ChoosesTheWordsByClassAndFlow)
{
    const auto en = lookupAppLocalizations(L10nLocale{QStringLiteral("en"), {}, {}});
    // These two texts belong to the link flow. The malformed one is shared by the PDF and the
    // comic case, which read differently when the file was local.
    const QString unsupportedUrl = QStringLiteral("That URL didn't return a supported book file.");
    const QString malformedUrl = QStringLiteral("That URL didn't return a valid book file — it may need the browser.");
    struct Case {
        const char *name;
        std::exception_ptr error;
        bool urlFlow;
        // Its values are the text, the key of a book already in the library, and a flag that is
        // true in the link cases where opening the address in a browser may still help. DRM and
        // duplicates leave it false even for a link, as a browser wouldn't change the outcome.
        ImportErrorCopy copy;
    };
    // The text comes from the class, not from the message inside the exception: the HTML case
    // carries its own sentence, which isn't shown. Some classes do add data to the text, such as
    // the page count 2001, the missing volume's name, or the size cap, where 64ll << 20 is
    // 67,108,864 bytes and reads as 64 MB. The last case wraps a plain int, so the lookup must
    // also cope with things not derived from std::exception.
    const QList<Case> cases = {
        {"html page from a link", raise<UnsupportedFormatError>(QStringLiteral("This link didn't return an EPUB file.")), true,
         {unsupportedUrl, std::nullopt, true}},
        {"unsupported file", raise<UnsupportedFormatError>(), false,
         {QStringLiteral("Only EPUB, PDF, TXT, MOBI, DOCX, CBZ/CBR and audiobooks (M4B, MP3) are supported."), std::nullopt, false}},
        {"drm from a link", raise<EpubDrmError>(), true, {QStringLiteral("DRM-protected — this file can't be read on device."), std::nullopt, false}},
        {"broken pdf from a link", raise<PdfMalformedError>(), true, {malformedUrl, std::nullopt, true}},
        {"broken pdf file", raise<PdfMalformedError>(), false, {QStringLiteral("This file looks corrupt or isn't a valid PDF."), std::nullopt, false}},
        {"compressed mobi", raise<MobiUnsupportedCompressionError>(), false,
         {QStringLiteral("This Kindle file uses a compression we can't read yet — convert it with Calibre first."), std::nullopt, false}},
        {"other broken mobi", raise<MobiMalformedError>(), false,
         {QStringLiteral("This file looks corrupt or isn't a valid book file."), std::nullopt, false}},
        {"duplicate from a link", raise<DuplicateBookError>(QStringLiteral("local-abc")), true,
         {QStringLiteral("This book is already in your library."), QStringLiteral("local-abc"), false}},
        {"transport failure", raise<std::runtime_error>("offline"), true,
         {QStringLiteral("Couldn't download from that URL — try opening it in the browser."), std::nullopt, true}},
        {"comic of too many pages", raise<ComicTooManyPagesError>(2001), false,
         {QStringLiteral("This archive has 2001 pages — too many to import as one comic."), std::nullopt, false}},
        {"cb7", raise<ComicUnsupportedContainerError>(), false,
         {QStringLiteral("CB7 (7-Zip) comics can't be opened yet — repack it as CBZ and import that."), std::nullopt, false}},
        {"locked comic", raise<ComicEncryptedError>(false), false, {QStringLiteral("This comic is password-protected."), std::nullopt, false}},
        {"wrong password", raise<ComicEncryptedError>(true), false, {QStringLiteral("Wrong password for this comic."), std::nullopt, false}},
        {"broken comic file", raise<ComicMalformedError>(QStringLiteral("x")), false,
         {QStringLiteral("This comic file looks corrupt or incomplete."), std::nullopt, false}},
        {"broken comic from a link", raise<ComicMalformedError>(QStringLiteral("x")), true, {malformedUrl, std::nullopt, true}},
        {"comic volume missing", raise<ComicMissingVolumeError>(QStringLiteral("Saga.part2.cbr")), false,
         {QStringLiteral("A volume of this comic is missing: put Saga.part2.cbr in the same folder as the first volume "
                         "and try again."), std::nullopt, false}},
        {"comic without pages", raise<ComicEmptyError>(), false,
         {QStringLiteral("This archive has no pages we can show — no JPEG, PNG, WebP, GIF or BMP images in it."), std::nullopt, false}},
        {"text file past its cap", raise<BookFileTooLargeError>(QStringLiteral("TXT"), 64ll << 20), false,
         {QStringLiteral("This TXT file is too large to import — the largest TXT file that can be imported is 64 MB."),
          std::nullopt, false}},
        {"pipe handed over", raise<NotRegularFileError>(QStringLiteral("book.epub")), false,
         {QStringLiteral("“book.epub” is not a regular file (a pipe or a device), so it can't be imported."), std::nullopt,
          false}},
        {"folder handed over", raise<NotRegularFileError>(QStringLiteral("folder.epub"), true), false,
         {QStringLiteral("“folder.epub” is a folder, not a file, so it can't be imported."), std::nullopt, false}},
        {"cancelled file", raise<ImportCancelledError>(), false, {QStringLiteral("Couldn't read this file."), std::nullopt, false}},
        {"not an exception", std::make_exception_ptr(42), false, {QStringLiteral("Couldn't read this file."), std::nullopt, false}},
    };
    for (const Case &c : cases) {
        // Adds the case name to a failure report, since the comparison below is the same line for
        // every case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importErrorCopy(*en, c.error, c.urlFlow), c.copy);
    }
}

TEST(FolderErrorCodes, RoundTripThroughTheStoredCode)
{
    struct Case {
        std::exception_ptr error;
        const char *code;
    };
    // Several codes are narrower than others: a broken PDF has its own, while a broken DOCX gets
    // plain "malformed". A null pointer is accepted too and counts as "unsupported".
    const QList<Case> cases = {
        {raise<MobiDrmError>(), "drm"},           {raise<TextEmptyError>(), "empty"},
        {raise<PdfScannedError>(), "pdf_scanned"}, {raise<PdfEncryptedError>(), "pdf_encrypted"},
        {raise<PdfMalformedError>(), "pdf_malformed"}, {raise<DocxMalformedError>(), "malformed"},
        {raise<LegacyOfficeFormatError>(), "legacy_office"}, {raise<MobiUnsupportedCompressionError>(), "mobi_compression"},
        {raise<UnsupportedFormatError>(), "unsupported"}, {nullptr, "unsupported"},
        {raise<std::runtime_error>("disk"), "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(folderImportErrorCode(c.error), QString::fromLatin1(c.code));
        // A null error is left out because its code is already covered by the row before it.
        // "other" is left out because it gets its own check after the loop.
        if (c.error && QLatin1String(c.code) != QLatin1String("other")) {
            // What has to survive is the code, not the exception object, so the two codes are
            // compared and not the classes.
            EXPECT_EQ(folderImportErrorCode(folderImportErrorFor(QString::fromLatin1(c.code))), QString::fromLatin1(c.code));
        }
    }
    try {
        // rethrow_exception never returns, so either the handler below runs or an exception of
        // another type leaves the test and fails it. It must not be given a null pointer, so this
        // also relies on "other" producing a real exception.
        std::rethrow_exception(folderImportErrorFor(QStringLiteral("other")));
    } catch (const std::runtime_error &error) {
        // Only the code comes back: an error that began as "disk" is stored as "other", and its
        // own message is lost.
        EXPECT_STREQ(error.what(), "other");
    }
}

} // namespace
