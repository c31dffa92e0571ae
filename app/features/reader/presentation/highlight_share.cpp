/*
 * Prepares the parts of a highlight's share card: shortened passage, chapter label, colour, cover
 * source and the written PNG. The passage is split into tokens, and a binary search over how many
 * to keep asks the caller's `fits` about each trial text. A cover is either a network address or a
 * local file; a path taken from the stored addresses must lie in one of the app's stores. The
 * functions share no state and can be called in any order.
 */
#include "features/reader/presentation/highlight_share.h"

#include "core/storage/app_paths.h"
#include "core/storage/book_storage.h"
#include "core/storage/cover_storage.h"
#include "features/reader/domain/reader_theme.h"
#include "l10n/gen/keys/books.h"
#include "l10n/gen/keys/community.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace {

// Each token keeps the white space after its word, so joining neighbours restores their spacing.
// White space before the first word belongs to no token.
QStringList wordTokens(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("\\S+\\s*"));
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int from = 0;
    // toNextBoundary() returns -1 past the end, which stops the loop; empty text gives no tokens.
    while (finder.toNextBoundary() > 0) {
        out << text.mid(from, finder.position() - from);
        from = finder.position();
    }
    return out;
}

QString trimmedEnd(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// An odd count favours the front: keep 5 takes the first 3 tokens and the last 2. The inner ends
// are trimmed because the marker brings its own spaces. `keep` must stay below the token count, or
// nothing would be left out.
QString candidate(const QStringList &tokens, int keep)
{
    const int head = (keep + 1) / 2;
    const int tail = keep / 2;
    return trimmedEnd(tokens.mid(0, head).join(QString())) + QStringLiteral(" [\u2026] ")
           + tokens.mid(tokens.size() - tail).join(QString()).trimmed();
}

// confine() reports a path outside the root by throwing; any exception counts as not inside, so a
// failed check refuses the file.
bool insideStore(const QString &root, const QString &path)
{
    if (root.isEmpty())
        return false;
    try {
        AppPaths::confine(root, path); // also refuses a link on the way that leads out
        return true;
    } catch (...) {
        return false;
    }
}

bool insideCoverStores(const QString &path)
{
    // The path is made absolute first, so all three stores are compared with the same full path.
    const QString file = QFileInfo(path).absoluteFilePath();
    return (NovelCoverStorage::hasRoot() && insideStore(NovelCoverStorage::root(), file))
           || (BookStorage::hasRoot() && insideStore(BookStorage::root(), file))
           || (RemoteBookCoverStorage::hasRoot() && insideStore(RemoteBookCoverStorage::root(), file));
}

} // namespace

// The search assumes that keeping fewer tokens never makes a fitting text too large. The full text
// is not tried, so a text of three or more tokens is shortened even if it would have fitted.
QString elideExcerptMiddle(const QString &text, const std::function<bool(const QString &)> &fits)
{
    QStringList tokens = wordTokens(text);
    // Ten words in 300 units average 30, above 24, so the text is cut by characters; whole words
    // would be too coarse a step.
    if (tokens.size() < 8 || double(text.size()) / std::max<qsizetype>(1, tokens.size()) > 24)
        tokens = graphemes(text);
    const int n = int(tokens.size());
    if (n < 3)
        return text;
    if (!fits(candidate(tokens, 2)))
        return candidate(tokens, 2);
    // candidate(low) is known to fit throughout, and high starts at n - 1 so that at least one
    // token goes.
    int low = 2;
    int high = n - 1;
    while (low < high) {
        // Rounds up, or low = 6 with high = 7 would try 6 for ever. With ten tokens of which 7
        // fit, it tries 6, 8 and 7, and ends at 7.
        const int mid = (low + high + 1) / 2;
        if (fits(candidate(tokens, mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return candidate(tokens, low);
}

QString highlightShareChapterLabel(int chapterIdx, const std::optional<QString> &chapterTitle)
{
    // The index counts from 0 and the label from 1; widening before the addition keeps the largest
    // int from overflowing.
    const QString number = L10n::communityChapterShort(qint64(chapterIdx) + 1);
    const QString title = chapterTitle ? chapterTitle->trimmed() : QString();
    return title.isEmpty() ? number : number + QStringLiteral(" \u00B7 ") + title;
}

QRgb highlightShareColor(const QString &colorKey)
{
    return resolveHighlightColor(colorKey).value_or(kHighlightShareFallbackColor);
}

// Exactly one field of a returned cover is filled. A refused local path gives no cover; it does
// not fall back to the other address.
std::optional<HighlightShareCover> resolveHighlightShareCover(const QString &key, const QString &coverUrl,
                                                              const QString &cdnCoverUrl)
{
    if (BookStorage::hasRoot())
        if (const std::optional<QString> own = BookStorage::coverPathFor(key))
            return HighlightShareCover{*own, QString()};
    const QString source = !cdnCoverUrl.isEmpty() ? cdnCoverUrl : coverUrl;
    if (source.isEmpty())
        return std::nullopt;
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")))
        return HighlightShareCover{QString(), source};
    // Any other source is a local path: only a file of the app's own stores may leave on a card.
    if (!QFileInfo(source).isFile() || !insideCoverStores(source))
        return std::nullopt;
    return HighlightShareCover{QFileInfo(source).absoluteFilePath(), QString()};
}

PrivateCardFile writePrivateCardPng(const QImage &image, const QString &fileName)
{
    PrivateCardFile out;
    out.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/velmora-card-XXXXXX"));
    // On failure `dir` is still set but `path` stays empty, so callers should test `path`.
    if (!out.dir->isValid())
        return out;
    // QTemporaryDir makes the directory 0700; said again so that a changed umask or default cannot widen it.
    QFile::setPermissions(out.dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Only the last part of the name is kept: "a/b.png" is written as "b.png", and a name with
    // folders cannot leave the directory.
    const QString path = out.dir->filePath(QFileInfo(fileName).fileName());
    if (!image.isNull() && image.save(path, "PNG"))
        out.path = path;
    // The caller must keep this object until the file has been read, since it owns the directory.
    return out;
}
