/*
 * Translates import errors between three forms: the exception, the words shown to the user and the
 * short code kept for a linked folder's file. Each function that takes an exception_ptr rethrows
 * it inside its own try block, because that is how the held type can be examined, and answers a
 * null pointer before doing so. folderImportErrorCode and folderImportErrorFor are a pair: a code
 * added to one needs its branch in the other. The error rebuilt from a code can then go through
 * importErrorCopy like a fresh one.
 */
#include "features/book_intake/domain/import_error_copy.h"

#include "core/network/http_types.h"
#include "features/book_links/data/book_link_download.h"
#include "features/books/data/local_book_importer.h"
#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/discover.h"
#include "l10n/gen/keys/library.h"

#include <stdexcept>
#include <typeinfo>

namespace {

template <class E>
bool is(const std::exception &error)
{
    // Compares the dynamic class, so an error derived from E does not match, unlike with catch or
    // dynamic_cast. A new subclass therefore needs its own entry in the lists below, or it gets
    // the fallback.
    return typeid(error) == typeid(E);
}

template <class... E>
bool isAnyOf(const std::exception &error)
{
    return (is<E>(error) || ...);
}

} // namespace

ImportErrorCopy importErrorCopy(const AppLocalizations &catalogue, std::exception_ptr error, bool urlFlow)
{
    // fixed is for errors whose words are the same for a link and a file, and it leaves urlFlow
    // false even in a link import. byFlow picks the wording by origin and passes the flag on.
    const auto fixed = [&](const QString &message) { return ImportErrorCopy{message, std::nullopt, false}; };
    const auto byFlow = [&](const QString &link, const QString &file) {
        return ImportErrorCopy{urlFlow ? link : file, std::nullopt, urlFlow};
    };
    const auto fallback = [&] { return byFlow(catalogue.text(L10n::booksDownloadError), catalogue.text(L10n::booksReadFileError)); };
    if (!error)
        return fallback();
    try {
        std::rethrow_exception(error);
    } catch (const DuplicateBookError &duplicate) {
        // This handler has to stand before the std::exception one, which would also catch a
        // duplicate and lose its bookKey. A class derived from DuplicateBookError lands here too,
        // but gets the fallback.
        if (is<DuplicateBookError>(duplicate))
            return ImportErrorCopy{catalogue.text(L10n::discoverEpubDuplicate), duplicate.bookKey, false};
        return fallback();
    } catch (const std::exception &e) {
        if (isAnyOf<EpubDrmError, MobiDrmError>(e))
            return fixed(catalogue.text(L10n::booksDrmError));
        if (isAnyOf<EpubMalformedError, MobiMalformedError, DocxMalformedError, AudiobookUnreadableError>(e))
            return byFlow(catalogue.text(L10n::booksEpubMalformedUrlError), catalogue.text(L10n::booksEpubMalformedFileError));
        if (is<PdfMalformedError>(e))
            return byFlow(catalogue.text(L10n::booksEpubMalformedUrlError), catalogue.text(L10n::booksPdfMalformedFileError));
        if (isAnyOf<EpubEmptyError, TextEmptyError>(e))
            return fixed(catalogue.text(L10n::booksEpubEmptyError));
        if (is<PdfScannedError>(e))
            return fixed(catalogue.text(L10n::booksPdfScannedError));
        if (is<PdfEncryptedError>(e))
            return fixed(catalogue.text(L10n::booksPdfEncryptedError));
        if (is<LegacyOfficeFormatError>(e))
            return fixed(catalogue.text(L10n::booksLegacyOfficeError));
        if (is<MobiUnsupportedCompressionError>(e))
            return fixed(catalogue.text(L10n::booksMobiUnsupportedCompressionError));
        // The cast, rather than the exact comparison, gives access to the error's fields, and lets
        // subclasses match as well. The shift turns bytes into whole mebibytes, rounding down:
        // 209715200 becomes 200.
        if (const auto *large = dynamic_cast<const BookFileTooLargeError *>(&e))
            return fixed(catalogue.text(L10n::booksFileTooLargeError, large->format, large->limitBytes >> 20));
        if (const auto *special = dynamic_cast<const NotRegularFileError *>(&e))
            return fixed(catalogue.text(special->folder ? L10n::booksFolderNotFileError : L10n::booksNotRegularFileError,
                                        special->name));
        if (is<UnsupportedFormatError>(e))
            return byFlow(catalogue.text(L10n::booksUnsupportedFormatUrlError), catalogue.text(L10n::booksUnsupportedFormatFileError));
        if (const auto *pages = dynamic_cast<const ComicTooManyPagesError *>(&e))
            return fixed(catalogue.text(L10n::booksComicTooManyPagesError, pages->count));
        if (is<ComicUnsupportedContainerError>(e))
            return fixed(catalogue.text(L10n::booksComic7zError));
        if (const auto *encrypted = dynamic_cast<const ComicEncryptedError *>(&e))
            return fixed(catalogue.text(encrypted->wrongPassword ? L10n::booksComicPasswordWrongError
                                                                 : L10n::booksComicEncryptedError));
        if (const auto *volume = dynamic_cast<const ComicMissingVolumeError *>(&e))
            return fixed(catalogue.text(L10n::booksComicMissingVolumeError, volume->volume));
        if (is<ComicMalformedError>(e))
            return byFlow(catalogue.text(L10n::booksEpubMalformedUrlError), catalogue.text(L10n::booksComicMalformedError));
        if (is<ComicEmptyError>(e))
            return fixed(catalogue.text(L10n::booksComicEmptyError));
        // A link given up for its pace says so, rather than that it could not be downloaded at all.
        if (const auto *http = dynamic_cast<const HttpRequestError *>(&e); http && http->errorAs<TransferTooSlowError>())
            return ImportErrorCopy{catalogue.text(L10n::booksDownloadTooSlowError), std::nullopt, urlFlow};
        // Reached by each standard exception not listed above, including an HttpRequestError that
        // did not fail for its pace.
        return fallback();
    } catch (...) {
        return fallback();
    }
}

std::optional<QString> serverTransferFailureText(const AppLocalizations &catalogue, std::exception_ptr error,
                                                 const QString &server)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const HttpRequestError &e) {
        // Tested first, since a slow transfer whose head had arrived would otherwise be worded as
        // stalled by the next check.
        if (e.isTooSlow())
            return catalogue.text(L10n::libraryServerErrorTooSlow, server);
        // A cancelled request is left out here: the server did not cause that ending, so it is not
        // blamed by name.
        if (e.headArrived() && !e.isCancelled())
            return catalogue.text(L10n::libraryServerErrorStalled, server);
        // Nothing came back at all (refused, unreachable, no head in time): the server is named all the same.
        if (!e.headArrived() && !e.response()
            && (e.kind() == HttpErrorKind::ConnectionError || e.kind() == HttpErrorKind::ConnectionTimeout
                || e.kind() == HttpErrorKind::SendTimeout || e.kind() == HttpErrorKind::ReceiveTimeout))
            return catalogue.text(L10n::libraryServerErrorNoAnswer, server);
    } catch (...) {
    }
    // Errors of other classes end here too, as the empty handler swallows them. The caller can
    // then fall back to the general wording, as localImportCardState does.
    return std::nullopt;
}

QString folderImportErrorCode(std::exception_ptr error)
{
    if (!error)
        return QStringLiteral("unsupported");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Several classes share a code, so the exact class is not kept. The codes are matched as
        // text by folderImportErrorFor, and changing one here would leave values stored earlier
        // without their branch there.
        if (isAnyOf<EpubDrmError, MobiDrmError>(e))
            return QStringLiteral("drm");
        if (isAnyOf<EpubEmptyError, TextEmptyError>(e))
            return QStringLiteral("empty");
        if (is<PdfScannedError>(e))
            return QStringLiteral("pdf_scanned");
        if (is<PdfEncryptedError>(e))
            return QStringLiteral("pdf_encrypted");
        if (is<PdfMalformedError>(e))
            return QStringLiteral("pdf_malformed");
        if (isAnyOf<EpubMalformedError, DocxMalformedError, MobiMalformedError, AudiobookUnreadableError>(e))
            return QStringLiteral("malformed");
        if (is<LegacyOfficeFormatError>(e))
            return QStringLiteral("legacy_office");
        if (is<MobiUnsupportedCompressionError>(e))
            return QStringLiteral("mobi_compression");
        if (is<UnsupportedFormatError>(e))
            return QStringLiteral("unsupported");
        // Errors with wording of their own in importErrorCopy can still end here: a
        // ComicEmptyError or a DuplicateBookError is stored as "other", and its specific message
        // cannot be recovered from the code.
        return QStringLiteral("other");
    } catch (...) {
        return QStringLiteral("other");
    }
}

std::exception_ptr folderImportErrorFor(const QString &code)
{
    // One class stands for all that share the code. A MobiDrmError is stored as "drm" and comes
    // back as EpubDrmError, which costs nothing on display because importErrorCopy words both
    // alike; the same holds for "empty" and "malformed".
    if (code == QLatin1String("drm"))
        return std::make_exception_ptr(EpubDrmError());
    if (code == QLatin1String("empty"))
        return std::make_exception_ptr(EpubEmptyError());
    if (code == QLatin1String("pdf_scanned"))
        return std::make_exception_ptr(PdfScannedError());
    if (code == QLatin1String("pdf_encrypted"))
        return std::make_exception_ptr(PdfEncryptedError());
    if (code == QLatin1String("pdf_malformed"))
        return std::make_exception_ptr(PdfMalformedError());
    if (code == QLatin1String("malformed"))
        return std::make_exception_ptr(EpubMalformedError());
    if (code == QLatin1String("legacy_office"))
        return std::make_exception_ptr(LegacyOfficeFormatError());
    if (code == QLatin1String("mobi_compression"))
        return std::make_exception_ptr(MobiUnsupportedCompressionError());
    if (code == QLatin1String("unsupported"))
        return std::make_exception_ptr(UnsupportedFormatError());
    // "other" has no branch and comes through here as well. importErrorCopy answers a plain
    // runtime_error with its fallback text, so the code itself does not appear in that message,
    // and folderImportErrorCode maps the error to "other" again.
    return std::make_exception_ptr(std::runtime_error(code.toStdString()));
}
