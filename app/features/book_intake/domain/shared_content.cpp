/*
 * Turns content shared from outside into one ShareAction. A share link is first unpacked into a
 * SharedContent by fromShareLink; classifyShare then looks at the file, the url and the text, in
 * that order, and picks the action with the help of the link and phrase tests above it. Text
 * without a usable link becomes a search when it looks like a short phrase, and nothing otherwise.
 * The functions keep no state between calls apart from constant patterns.
 */
#include "features/book_intake/domain/shared_content.h"

#include "features/books/data/book_formats.h"
#include "features/books/data/local_book_importer.h"
#include "shared/utils/source_url.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

QString orEmpty(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString orNull(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("null");
}

bool isTrailingPunctuation(QChar c)
{
    static const QString set = QStringLiteral(".,;:!?'\"\u00BB\u201D\u2019>])");
    return set.contains(c);
}

// The fallback of classifyShare whenever no usable link was found; absent text is treated like
// empty text, which yields ShareNothing.
ShareAction textAction(const std::optional<QString> &text)
{
    if (const auto phrase = searchQueryFromSharedText(orEmpty(text)))
        return ShareSearch{*phrase};
    return ShareNothing{};
}

} // namespace

bool SharedContent::isEmpty() const
{
    // Blank url and text count as empty, but the file is compared untrimmed. The id is left out:
    // an id alone carries nothing to import.
    return orEmpty(url).trimmed().isEmpty() && orEmpty(text).trimmed().isEmpty() && orEmpty(file).isEmpty();
}

QString SharedContent::dedupKey() const
{
    if (id && !id->isEmpty())
        return QStringLiteral("id:") + *id;
    // Missing parts still leave their line feed, so the same string gives different keys as a url
    // ("\nX\n") and as a text ("\n\nX"). An empty id counts as no id.
    return orEmpty(file) + u'\n' + orEmpty(url) + u'\n' + orEmpty(text);
}

std::optional<SharedContent> SharedContent::fromShareLink(const QUrl &uri)
{
    if (uri.scheme() != QLatin1String("quillnest") || uri.host() != QLatin1String("share"))
        return std::nullopt;
    const QUrlQuery query(uri);
    // A blank parameter is treated as absent; any other value is kept as decoded, with its outer
    // spaces.
    const auto param = [&query](const QString &key) -> std::optional<QString> {
        if (!query.hasQueryItem(key))
            return std::nullopt;
        const QString value = query.queryItemValue(key, QUrl::FullyDecoded);
        if (value.trimmed().isEmpty())
            return std::nullopt;
        return value;
    };
    SharedContent content;
    content.url = param(QStringLiteral("u"));
    content.text = param(QStringLiteral("t"));
    content.id = param(QStringLiteral("id"));
    if (content.isEmpty())
        return std::nullopt;
    return content;
}

QString SharedContent::toString() const
{
    return QStringLiteral("SharedContent(url: ") + orNull(url) + QStringLiteral(", text: ")
         + (text ? QString::number(text->size()) + QStringLiteral(" chars") : QStringLiteral("null"))
         + QStringLiteral(", file: ") + orNull(file) + QStringLiteral(", id: ") + orNull(id) + u')';
}

QString shareActionKindName(const ShareAction &action)
{
    // Indexed by the variant's position, so the names must stand in the order of ShareAction's
    // alternatives. A new alternative needs its name at the same place, or the lookup gives a
    // wrong name or reads past the array.
    static const char *names[] = {"ShareBookFile", "ShareOwnLink", "ShareBookDownload", "ShareGutenbergBook",
                                  "ShareEbookSite", "ShareNovelPage", "ShareSearch", "ShareNothing"};
    return QString::fromLatin1(names[action.index()]);
}

std::optional<QString> extractFirstUrl(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(R"((?:https?|quillnest)://[^\s<>"]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString candidate = match.captured(0);
    while (!candidate.isEmpty() && isTrailingPunctuation(candidate.back())) {
        // A closing bracket stays when it has its opening one: "a_(b)" is kept whole, while
        // "a_(b))" loses one bracket and then stops.
        if (candidate.back() == u')' && candidate.count(u'(') >= candidate.count(u')'))
            break;
        candidate.chop(1);
    }
    if (!candidate.contains(QLatin1String("://")) || candidate.endsWith(QLatin1String("://")))
        return std::nullopt;
    return candidate;
}

std::optional<QString> searchQueryFromSharedText(const QString &text)
{
    QString phrase = text.trimmed();
    if (phrase.isEmpty() || phrase.contains(u'\n'))
        return std::nullopt;
    // The Unicode option lets \s match blanks such as the no-break space too.
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    phrase.replace(blanks, QStringLiteral(" "));
    static const QRegularExpression letterOrDigit(QStringLiteral("[\\p{L}\\p{N}]"));
    // Blanks are single by now, so the split counts words: 15 pass, 16 do not. The length is in
    // UTF-16 units, and a phrase of punctuation alone is refused.
    if (phrase.size() < 2 || phrase.size() > 100 || phrase.split(u' ').size() >= 16
        || !letterOrDigit.match(phrase).hasMatch())
        return std::nullopt;
    return phrase;
}

bool isDirectBookDownloadUrl(const QString &link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    const QString path = url.path().toLower();
    // Tested before the general extension rule, which would see only "images" or "noimages" as the
    // extension here.
    static const QRegularExpression epubVariant(QStringLiteral(R"(\.epub3?\.(images|noimages)$)"));
    if (epubVariant.match(path).hasMatch())
        return true;
    const QString last = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // Refuses a last segment without a dot, one whose only dot comes first (".epub") and one that
    // ends with a dot.
    if (dot < 1 || dot == last.size() - 1)
        return false;
    return linkedBookExtensions().contains(last.mid(dot + 1));
}

std::optional<int> gutenbergEbookIdOf(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host != kGutenbergDomain && !host.endsWith(u'.' + kGutenbergDomain))
        return std::nullopt;
    static const QRegularExpression bookPath(QStringLiteral(R"(^/ebooks/(\d+)/?$)"));
    const QRegularExpressionMatch match = bookPath.match(url.path());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int number = match.captured(1).toInt(&ok);
    // Digits beyond the range of int fail the conversion and give no id.
    if (!ok)
        return std::nullopt;
    return number;
}

ShareAction classifyShare(const SharedContent &content)
{
    // A file settles the matter: when it is not importable, the url and text beside it are not
    // tried.
    if (content.file && !content.file->isEmpty()) {
        if (isImportableBookPath(*content.file))
            return ShareBookFile{*content.file};
        return ShareNothing{};
    }
    std::optional<QString> link = content.url ? std::optional<QString>(content.url->trimmed()) : std::nullopt;
    // A missing or blank url falls back to the first link inside the text.
    if (!link || link->isEmpty())
        link = extractFirstUrl(orEmpty(content.text));
    if (!link)
        return textAction(content.text);
    const QUrl uri(*link, QUrl::TolerantMode);
    // Must come before the http(s) check below, which would send the application's own links to
    // the text fallback.
    if (uri.isValid() && uri.scheme().toLower() == QLatin1String("quillnest"))
        return ShareOwnLink{uri};
    const QString scheme = uri.scheme().toLower();
    if (!uri.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || uri.host().isEmpty())
        return textAction(content.text);
    // From here the tests run from narrow to broad. ShareNovelPage takes each http(s) link the
    // earlier ones refuse, so a new kind of link has to be tested before it.
    if (isDirectBookDownloadUrl(*link))
        return ShareBookDownload{*link};
    if (const auto number = gutenbergEbookIdOf(*link))
        return ShareGutenbergBook{*number};
    if (isEpubOnlySourceUrl(*link))
        return ShareEbookSite{*link};
    return ShareNovelPage{novelIndexUrlFrom(*link)};
}
