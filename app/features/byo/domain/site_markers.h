#pragma once

#include "features/byo/domain/client_fetch.h"

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <optional>

// What the client recognises of the sites it fetches by hand, one table per site. Each table is data only;
// the fetchers read pages through it and never run anything a page sends.

// wtr-lab chapter pages render the chapter text with their own script after loading.
namespace WtrLabMarkers {
// Where the rendered chapter text sits; the page counts as rendered when one of them holds text.
extern const char *const kChapterSelectors[];
extern const int kChapterSelectorCount;
// The sign-in page the login dialog opens.
QString signInUrl();
// Whether an address is wtr-lab's sign-in (or log-in) page.
bool isSignInAddress(const QUrl &url);

struct PageState {
    bool rendered = false;
    // Set only while not rendered and a gate marker was found.
    std::optional<WtrLabGate> gate;
};
// Rendered, or which gate stands in front of the chapter (markers looked for in the HTML, case-insensitive).
PageState classify(const QString &html);
} // namespace WtrLabMarkers

// NovelUpdates: the series page lists its chapters only after a request the page makes; chapter links
// ("/extnu/<id>/") lead on to the translator's own site.
namespace NovelUpdatesMarkers {
// The request's description, JSON-encoded into the page script: where the series' post id sits
// ("postId": [[selector, attribute], ...]), the endpoint, the form fields.
QJsonObject chapterListRequest();
// Whether a request's answer is a chapter list.
bool looksLikeChapterList(const QString &html);
// A chapter link ("/extnu/<id>/") has reached the chapter once a page off NovelUpdates has loaded.
bool reachedChapter(const QUrl &finished);
} // namespace NovelUpdatesMarkers
