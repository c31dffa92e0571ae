#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class WebViewController;

// Requests made from inside a page, so that they carry the page's cookies. Every value goes into the page
// script JSON-encoded.
namespace PageRequest {

// A value as a JavaScript literal: JSON text, so nothing in it can end the string it sits in.
QString jsLiteral(const QJsonValue &value);

// The script body of a list-API request: the list request script, whose end calls `__post({ok:true,data:<text>})`
// or `__post({ok:false,error})`.
QString listApiScript(const QString &method, const QMap<QString, QString> &headers, const QJsonObject &body, const QUrl &api);

// The script body of a raw request from inside the page: it answers {ok:true,status,url,type,size,b64} with the
// body in base64, or {ok:false,error}. Headers the browser owns are left out; an answer whose final address is
// not on `siteHost` (or a subdomain) and a body over `maxBytes` are refused before the body is read out.
QString rawFetchScript(const QString &method, const QList<QPair<QString, QString>> &headers, const std::optional<QString> &body,
                       const QUrl &url, const QString &siteHost, qint64 maxBytes);

// Runs `scriptBody` (which answers by calling `__post(object)` once) in the page's current document and waits
// for the answer by polling the page, so no channel is needed. `check` runs at every poll (it may throw to stop
// waiting). HtmlFetchTimeoutException(`timeoutText`) after `timeout`.
QCoro::Task<QJsonObject> run(WebViewController &page, QString scriptBody, std::chrono::milliseconds timeout,
                             QString timeoutText, std::function<void()> check = {});

} // namespace PageRequest

// Runs the NovelUpdates chapter-list request inside the page the controller shows now and gives the list's
// HTML. One capture at a time across the process; at most 15 s for the answer. Fails with
// NovelUpdatesChapterListException ("no_post_id", "http_<status>", "not_a_chapter_list", "oversized",
// "timeout", or the page's error text). `label` tags the log lines.
QCoro::Task<QString> captureNovelUpdatesChapterList(WebViewController &page, QString label,
                                                    std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));
