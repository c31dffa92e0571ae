#pragma once

#include "features/byo/domain/client_fetch.h"
#include "features/reader/data/chapter_service.h"

#include <QCoro/QCoroTask>
#include <QString>

class NeedsClientHtmlException;

// The reader's page fetches for client-side extraction: each tries the hidden page first and, on the failures
// a person can get past (a site check, a failed in-page capture, a time-out on a host without warm cookies),
// sets the phase to "cf_challenge", logs why and goes to the visible dialog. Other failures propagate.
namespace ByoPageFetchers {

QCoro::Task<QString> fetchHtml(HtmlFetcher &fetcher, QString url);
// A hidden fetch waiting for `selector`; a site check falls back to fetchHtml (found counts as true).
QCoro::Task<WaitedPage> fetchHtmlWaitFor(HtmlFetcher &fetcher, QString url, QString selector);
// The site's chapter-list API called from the discover page (method "POST", empty headers and body when
// the hint has none).
QCoro::Task<QString> fetchListApi(HtmlFetcher &fetcher, NeedsClientHtmlException hint);
QCoro::Task<QString> fetchNovelUpdatesChapterList(HtmlFetcher &fetcher, QString url);
QCoro::Task<FetchedPage> fetchExtnuChapter(HtmlFetcher &fetcher, QString url);
// A wtr-lab chapter; for a variant other than web a sign-in wall asks the user once to sign in and, when they
// did, fetches once more.
QCoro::Task<QString> fetchWtrLabWithGates(HtmlFetcher &fetcher, QString url, int idx, ContentVariant variant);

} // namespace ByoPageFetchers
