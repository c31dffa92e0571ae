/*
 * Holds the rules by which a book import reports itself: which action ends a batch, which label
 * its progress gets, which folder a failed link belongs to and what the failure banner says. The
 * functions share no state and work from their arguments alone, so they can be called in any
 * order.
 */
#include "features/book_intake/domain/import_sheet_rules.h"

#include "l10n/app_localizations.h"
#include "l10n/gen/keys/books.h"

#include <QUrl>
#include <cmath>

ImportBatchAction importBatchAction(int books, int failures, int batchTotal)
{
    // A total of 0 or 1 counts as single. Two books and one failure out of three give partial; no
    // book out of three gives allFailed, whatever the failure count says.
    const bool single = batchTotal < 2;
    if (books > 0)
        return failures == 0 ? (single ? ImportBatchAction::openReader : ImportBatchAction::confirmCount)
                             : ImportBatchAction::partial;
    return single ? ImportBatchAction::singleError : ImportBatchAction::allFailed;
}

std::optional<QString> importProgressLabel(const AppLocalizations &catalogue, std::optional<double> progress, bool downloading,
                                           const std::optional<QString> &batchPrefix)
{
    if (!progress)
        return std::nullopt;
    // Tested after the progress, so a prefix without any progress still gives no label.
    if (batchPrefix)
        return batchPrefix;
    const double p = *progress;
    if (p < 0.1) {
        // The first tenth of the whole is stretched to a full percentage, so 0.05 reads as 50. The
        // writing label further down shows the overall fraction instead: 0.45 reads as 45.
        if (downloading)
            return catalogue.text(L10n::booksDownloadingProgress, std::clamp<qint64>(std::lround(p / 0.1 * 100), 0, 100));
        return catalogue.text(L10n::booksReadingFile);
    }
    if (p < 0.3)
        return catalogue.text(L10n::booksParsingOnDevice);
    if (p < 0.9)
        return catalogue.text(L10n::booksWritingSections, qint64(std::lround(p * 100)));
    return catalogue.text(L10n::booksFinishing);
}

std::optional<QString> parentDirUrl(const QString &link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    const qsizetype slash = path.lastIndexOf(u'/');
    // Covers an empty path (-1) and a file directly under the root (0); "/a/b.epub" gives "/a/".
    const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash + 1);
    QString out = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        out += u':' + QString::number(url.port());
    return out + folder;
}

QString batchFailureMessage(const AppLocalizations &catalogue, int books, const QStringList &failedNames)
{
    if (books == 0)
        return catalogue.text(L10n::booksImportAllFailed, failedNames.size());
    // The count covers all failures while the names stop at three: five failed files are counted
    // as 5 and three are named.
    return catalogue.text(L10n::booksImportPartial, books, failedNames.size(), failedNames.mid(0, 3).join(QStringLiteral(", ")));
}
