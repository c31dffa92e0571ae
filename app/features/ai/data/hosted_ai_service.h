#pragma once

#include "features/ai/data/ai_service.h"
#include "core/network/http_types.h"
#include "features/ai/domain/ai_error.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <functional>
#include <optional>

class HttpClient;
class HttpRequestError;

// Batching cannot be used now; `openBatchId` names a batch the service says is already open.
class HostedAiBatchUnavailable : public std::exception
{
public:
    explicit HostedAiBatchUnavailable(std::optional<QString> openBatchId = std::nullopt);
    const std::optional<QString> &openBatchId() const { return m_openBatchId; }
    // "HostedAiBatchUnavailable(<id or nothing>)"
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::optional<QString> m_openBatchId;
    std::string m_what;
};

struct HostedAiBatchTicket {
    QString id;
    QStringList accepted;
};

struct HostedAiBatchStatus {
    bool ended = false;
    bool notFound = false;
    QHash<QString, QString> results;
};

// The maker's hosted AI: prompts go to the service's API on the shared client (its token, origin and
// failover), which runs the model. A 409 (the request id is still being answered) is resent at once, up to
// three times.
class HostedAiService : public AiService
{
public:
    using ClientSource = std::function<HttpClient &()>;
    // The device id, none when it cannot be had now (asked again on the next request).
    using DeviceIdSource = std::function<QCoro::Task<std::optional<QString>>()>;

    HostedAiService(ClientSource client, DeviceIdSource deviceId);

    QCoro::Task<QString> generate(AiConfig config, QString prompt, double temperature = 0.3) override;
    QCoro::Task<QStringList> listModels(AiConfig config) override;
    QCoro::Task<HostedAiBatchTicket> submitBatch(QList<QPair<QString, QString>> items);
    QCoro::Task<HostedAiBatchStatus> batchStatus(QString batchId);

    // The local offset from UTC in whole minutes, as sent in "X-Client-Tz-Offset".
    static QString tzOffsetHeader(const QDateTime &local);

private:
    QCoro::Task<RequestOptions> dayOptions(std::chrono::milliseconds receiveTimeout);
    [[noreturn]] static void throwFor(const HttpRequestError &error);

    ClientSource m_client;
    DeviceIdSource m_deviceId;
    std::optional<QString> m_knownDeviceId;
};

// The failure of a hosted answer: by its "detail.code" (or "code"), else by status.
AiException mapHostedAiStatus(int status, const QJsonValue &body);

struct StoryBatchTicket {
    QString batchId;
    QStringList accepted;
};

struct StoryBatchPoll {
    bool ended = false;
    bool gone = false;
    QHash<QString, QString> results;
};

// The story companion's digests as hosted batches; no ticket when batching is unavailable.
class HostedStoryBatcher
{
public:
    explicit HostedStoryBatcher(HostedAiService &service) : m_service(service) {}
    QCoro::Task<std::optional<StoryBatchTicket>> submit(QList<QPair<QString, QString>> items);
    QCoro::Task<StoryBatchPoll> poll(QString batchId);

private:
    HostedAiService &m_service;
};
