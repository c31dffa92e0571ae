/*
 * Holds the small rules a backup job leans on: overall progress, cancellation, the choice of books
 * under a size cap, path checks and derived identifiers. Apart from the cancel token's shared
 * flag, they work on their arguments or their own fields alone.
 */
#include "features/backup/domain/backup_types.h"

#include "features/backup/domain/backup_error.h"

#include <QCryptographicHash>

#include <algorithm>

double BackupProgress::fraction() const
{
    if (stage == BackupStage::done)
        return 1.0;
    // Indexed by BackupStage, so the order must match the enum. Half of the files copied gives
    // 0.02 + 0.13 + 0.5 * 0.80 = 0.55. A total of 0 counts as nothing done in the stage.
    static constexpr double weights[] = {0.02, 0.13, 0.80, 0.05, 0.0};
    const int current = int(stage);
    double before = 0;
    for (int i = 0; i < current; ++i)
        before += weights[i];
    const double share = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 0.0;
    return std::clamp(before + share * weights[current], 0.0, 1.0);
}

void BackupCancelToken::check() const
{
    if (isCancelled())
        throw BackupException(BackupErrorKind::cancelled);
}

qint64 BookCopyPlan::fileCount() const
{
    qint64 n = 0;
    for (const BookCandidate &book : books)
        n += book.files.size();
    return n;
}

BookCopyPlan planBookCopies(const QList<BookCandidate> &candidates, std::optional<qint64> capBytes)
{
    BookCopyPlan plan;
    qint64 total = 0;
    for (const BookCandidate &candidate : candidates) {
        // With a cap of 100 and books of 60, 50 and 30 bytes, the first and third go in (90) and
        // the second is skipped.
        if (!capBytes || total + candidate.bytes <= *capBytes) {
            plan.books << candidate;
            total += candidate.bytes;
        } else {
            plan.skipped << SkippedBook{candidate.bookKey, candidate.title, candidate.bytes};
        }
    }
    return plan;
}

bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QChar(0)))
        return false;
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == u"." || segment == u"..")
            return false;
    }
    return true;
}

QString stableUuid(const QString &text)
{
    const QByteArray hex = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QString h = QString::fromLatin1(hex.left(32));
    return h.mid(0, 8) + QLatin1Char('-') + h.mid(8, 4) + QLatin1Char('-') + h.mid(12, 4) + QLatin1Char('-')
        + h.mid(16, 4) + QLatin1Char('-') + h.mid(20, 12);
}
