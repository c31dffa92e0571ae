#pragma once

#include <QString>
#include <QUrl>
#include <optional>
#include <variant>

// Content handed to the application from outside: a link, free text, a file the system handed over, or a
// share link of the application's own scheme.
struct SharedContent {
    std::optional<QString> url;
    std::optional<QString> text;
    std::optional<QString> file;
    std::optional<QString> id;

    bool isEmpty() const;
    // "id:" + id when there is one, else file, url and text joined by line feeds.
    QString dedupKey() const;
    // quillnest://share?u=...&t=...&id=...; null for another link or when nothing is in it.
    static std::optional<SharedContent> fromShareLink(const QUrl &uri);
    // For the log: the text's length only, never the text.
    QString toString() const;
    bool operator==(const SharedContent &other) const = default;
};

struct ShareBookFile { QString path; bool operator==(const ShareBookFile &) const = default; };
struct ShareOwnLink { QUrl uri; bool operator==(const ShareOwnLink &) const = default; };
struct ShareBookDownload { QString url; bool operator==(const ShareBookDownload &) const = default; };
struct ShareGutenbergBook { int ebookId = 0; bool operator==(const ShareGutenbergBook &) const = default; };
struct ShareEbookSite { QString url; bool operator==(const ShareEbookSite &) const = default; };
struct ShareNovelPage { QString url; bool operator==(const ShareNovelPage &) const = default; };
struct ShareSearch { QString query; bool operator==(const ShareSearch &) const = default; };
struct ShareNothing { bool operator==(const ShareNothing &) const = default; };

using ShareAction = std::variant<ShareBookFile, ShareOwnLink, ShareBookDownload, ShareGutenbergBook, ShareEbookSite,
                                 ShareNovelPage, ShareSearch, ShareNothing>;
// "ShareBookFile", "ShareNovelPage", ...
QString shareActionKindName(const ShareAction &action);

// The Project Gutenberg domain.
inline const QString kGutenbergDomain = QStringLiteral("gutenberg.org");

ShareAction classifyShare(const SharedContent &content);
std::optional<QString> extractFirstUrl(const QString &text);
std::optional<QString> searchQueryFromSharedText(const QString &text);
bool isDirectBookDownloadUrl(const QString &link);
std::optional<int> gutenbergEbookIdOf(const QString &link);
