#pragma once

#include "features/byo/domain/client_fetch.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QVariant>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class HttpRequestError;

// Why a chapter page fetched on the client yielded no body.
enum class ChapterParseFailure {
    noBodyParser,
    emptyBody,
    unexpectedError,
    serverError,
    payloadTooLarge,
    badPayload,
    unknownParseError,
};
QString toString(ChapterParseFailure reason);

// The typed failure of client-side chapter extraction.
class ChapterParseException : public std::exception
{
public:
    ChapterParseFailure reason = ChapterParseFailure::unknownParseError;
    QString chapterUrl;
    int status = 0;
    std::optional<QString> code;
    std::optional<QString> message;
    std::optional<QString> errorClass;
    std::optional<QString> extractionAttempted;
    bool cached = false;

    QString toString() const;
    const char *what() const noexcept override;

private:
    mutable std::string m_what;
};

// Failed chapters pinned per novel and chapter while the process runs: opening one again fails at once.
class ChapterParseFailureCache
{
public:
    static ChapterParseFailureCache &instance();
    void record(const QString &novelKey, int idx, const ChapterParseException &exception);
    std::optional<ChapterParseException> get(const QString &novelKey, int idx) const;
    void clear(const QString &novelKey, int idx);
    void clearNovel(const QString &novelKey);
    int size() const { return int(m_order.size()); }

private:
    static QString entryKey(const QString &novelKey, int idx);
    QHash<QString, ChapterParseException> m_entries;
    QStringList m_order;
};

// The process-wide client-fetch phase ("discovering", "extracting", "cf_challenge" or none) and the index of a
// chapter that just fell back to the default variant; the reader screen watches both.
class ReaderFetchSignals : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString byoPhase READ byoPhase NOTIFY byoPhaseChanged)
    Q_PROPERTY(QVariant variantFallbackNotice READ variantFallbackNoticeValue NOTIFY variantFallbackNoticeChanged)
public:
    static ReaderFetchSignals &instance();
    QString byoPhase() const { return m_phase.value_or(QString()); }
    std::optional<QString> phase() const { return m_phase; }
    void setPhase(std::optional<QString> phase);
    std::optional<int> variantFallbackNotice() const { return m_notice; }
    QVariant variantFallbackNoticeValue() const { return m_notice ? QVariant(*m_notice) : QVariant(); }
    Q_INVOKABLE void setVariantFallbackNotice(const QVariant &index);

signals:
    void byoPhaseChanged();
    void variantFallbackNoticeChanged();

private:
    std::optional<QString> m_phase;
    std::optional<int> m_notice;
};

// Parse-body attempts: one retry 1.5 s after a 5xx answer (the application clock's delay), then the failure
// classified. A 422 is classified at once; other statuses and failures that are no HTTP error propagate.
QCoro::Task<ParseBodyResponse> runParseAttempts(std::function<QCoro::Task<ParseBodyResponse>()> attempt,
                                                QString chapterUrl, int idx);
ChapterParseException classifyParseBodyError(const HttpRequestError &error, const QString &chapterUrl);
std::optional<QJsonObject> parseBodyErrorDetail(const HttpRequestError &error);
