#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class AppLocalizations;

// What ends a file batch.
enum class ImportBatchAction { openReader, confirmCount, singleError, partial, allFailed };
ImportBatchAction importBatchAction(int books, int failures, int batchTotal);

// The sheet's progress label of a fraction (none for none). A batch prefix replaces it.
std::optional<QString> importProgressLabel(const AppLocalizations &catalogue, std::optional<double> progress, bool downloading,
                                           const std::optional<QString> &batchPrefix = std::nullopt);

// The folder of a failed link (scheme, host, port when given, path up to its last "/"); none for a link that
// does not parse, has no host or is not http(s).
std::optional<QString> parentDirUrl(const QString &link);

// The banner after a batch with failures: the first three failed names joined by ", ".
QString batchFailureMessage(const AppLocalizations &catalogue, int books, const QStringList &failedNames);
