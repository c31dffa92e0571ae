#pragma once

#include "features/dictionary/domain/dictionary_model.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

class AppScope;
class HttpClient;

// A failed look-up; the message is a fixed English text (screens show their own).
class DictionaryException : public std::runtime_error
{
public:
    explicit DictionaryException(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The word look-up against the dictionary REST service ("<origin>/api/v1/entries/<lang>/<word>") on a client of
// its own (12 s to connect and to receive, answers up to 2 MiB), with the 50 most recently used answers kept,
// "no entry" included. Failures are not kept. A language that is not letters only gives none without a request.
// One per process (a scope service).
class DictionaryService
{
public:
    static constexpr int kCacheSize = 50;

    // The origin of the build's dictionary service when none is given.
    static QString defaultOrigin();
    explicit DictionaryService(QString origin = defaultOrigin(), std::chrono::milliseconds timeout = std::chrono::seconds(12));
    ~DictionaryService();
    static DictionaryService &instance();
    static std::unique_ptr<DictionaryService> create(AppScope &);

    // None when the service has no entry; throws DictionaryException when the look-up failed.
    QCoro::Task<std::optional<DictionaryResult>> lookup(QString word, QString lang);
    // The cache key of a look-up ("en/running"); empty when nothing would be requested.
    static QString cacheKey(const QString &word, const QString &lang);
    bool isCached(const QString &key) const { return m_index.count(key) > 0; }

private:
    QCoro::Task<std::optional<DictionaryResult>> fetch(QString word, QString lang);
    void remember(const QString &key, std::optional<DictionaryResult> value);

    std::unique_ptr<HttpClient> m_http;
    QString m_host; // the service's host, as a failure names it
    using Entry = std::pair<QString, std::optional<DictionaryResult>>;
    std::list<Entry> m_order; // oldest first
    std::unordered_map<QString, std::list<Entry>::iterator> m_index;
};
