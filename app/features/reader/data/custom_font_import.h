#pragma once

#include "core/storage/custom_font.h"
#include "features/reader/domain/font_file_parser.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

// A file the user picked: its name as the dialog reported it, and its full path.
struct PickedFontFile {
    QString name;
    QString path;
};

// A picked file that was not imported; no problem means the limit of imported fonts was reached.
struct CustomFontImportFailure {
    QString fileName;
    std::optional<FontFileProblem> problem;
    bool operator==(const CustomFontImportFailure &) const = default;
};

struct CustomFontImportResult {
    QList<CustomFont> added;
    QList<CustomFontImportFailure> failures;
};

// At most this many imported fonts exist at a time.
inline constexpr int kMaxImportedFonts = 30;

// Face file name of a face at `position`: "0.ttf", "1.otf", "0.ttc".
QString customFontFaceFileName(int position, FontFileKind kind);

// Parses each picked file in a background worker, one at a time (its size checked before it is read), groups
// the files by family name regardless of letter case, and stores one new font per group (dropping a file
// whose weight and italic an earlier file of the group already has) while fewer than 30 fonts exist. Single
// files fail without stopping the others; a storage error ends the import.
QCoro::Task<CustomFontImportResult> importFontFiles(QList<PickedFontFile> files, int existingCount);
