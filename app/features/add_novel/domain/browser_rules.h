#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The source browser's rules that do not need a page: addresses, the saved last address, book links and the
// bottom action. The screen and its web view use them.
namespace BrowserRules {

enum class Mode { Normal, EpubOnly, BrowseOnly };

// The search engine home page opened when there is nothing to restore.
QString defaultHomePage();
// Typed text: trimmed, "https://" put before it unless it starts with http:// or https://.
QString addressFromTyped(const QString &typed);
// What to open first: the given address, else (not in EPUB-only mode) the saved one when it is an http(s)
// address, else the default home page.
QString initialAddress(const QString &initialUrl, Mode mode, const std::optional<QString> &saved);
// Whether the address may be written as the last address (never in EPUB-only mode).
bool isSavable(const QString &address, Mode mode, const QString &lastSaved);
// Every address the browser loads: http, https or about:blank.
bool isLoadable(const QString &address);

bool isDirectBookFile(const QString &address);
bool isEpubDownload(const QString &address);
bool isAudioDownload(const QString &address);
// Whether a main-frame navigation to the address is taken over as a book import.
bool interceptsNavigation(const QString &address, Mode mode);
// The book links of a page scan as kept: non-blank, audio only in EPUB-only mode.
QStringList keptBookLinks(const QStringList &scanned, Mode mode);

enum class Action { None, BookLinks, AddAllSources, AddFavoriteSource, AddToLibrary };
Action actionFor(const QString &currentUrl, Mode mode, bool hasBookLinks, const QSet<QString> &favoriteHosts);

// Whether the address looks like a novel's page (two or more non-blank path segments); the add-button hint
// shows there at once rather than after its delay.
bool looksLikeNovelPage(const QString &address);

} // namespace BrowserRules
