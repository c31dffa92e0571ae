#pragma once

#include <QString>
#include <exception>
#include <optional>

class AppLocalizations;

// What the user reads about a failed import.
struct ImportErrorCopy {
    QString message;
    std::optional<QString> detail; // the stored book's key, for a duplicate
    bool urlFlow = false;          // worded for a link: the page may need the in-app browser
    bool operator==(const ImportErrorCopy &other) const = default;
};

// The one mapping from an import error (by its exact class) to the words shown. `urlFlow` says whether the
// import started from a link. Never throws.
ImportErrorCopy importErrorCopy(const AppLocalizations &catalogue, std::exception_ptr error, bool urlFlow);
// A library server's download that the server left unfinished, worded with its name: too slow, or answered and
// then stopped sending. Nothing for any other error.
std::optional<QString> serverTransferFailureText(const AppLocalizations &catalogue, std::exception_ptr error,
                                                 const QString &server);

// The code a linked folder stores for a file whose import failed ("drm", "empty", ..., "other"); a null error
// is "unsupported".
QString folderImportErrorCode(std::exception_ptr error);
// The error a stored code stands for, for display; an unknown code gives a plain error with the code as text.
std::exception_ptr folderImportErrorFor(const QString &code);
