#include "features/ai/presentation/translation_notifier.h"

#include "core/network/http_client.h"
#include "core/state/owner_guard.h"
#include "features/ai/data/basic_translators.h"

TranslationNotifier::TranslationNotifier(QString origin)
    : m_origin(origin.isEmpty() ? googleTranslateOrigin() : std::move(origin))
{
    BaseOptions options;
    options.connectTimeout = GoogleBasicTranslator::kTimeout;
    options.receiveTimeout = GoogleBasicTranslator::kTimeout;
    options.limits = TransferLimits::smallRequest(2 * GoogleBasicTranslator::kTimeout);
    options.maxBodyBytes = GoogleBasicTranslator::kMaxAnswerBytes;
    m_http = std::make_unique<HttpClient>(options);
}

TranslationNotifier::~TranslationNotifier()
{
    // A request still out ends with its client and resumes translate(): while every member is still whole, it
    // must find its answer outdated and touch nothing (members declared after the client go before it).
    ++m_generation;
    m_http.reset();
}

void TranslationNotifier::set(Status status, std::optional<TranslationResult> result, std::exception_ptr error)
{
    m_status = status;
    m_result = std::move(result);
    m_error = std::move(error);
    emit changed();
}

void TranslationNotifier::clear()
{
    ++m_generation;
    set(Status::data, std::nullopt, nullptr);
}

QCoro::Task<> TranslationNotifier::translate(QString text, QString source, QString target)
{
    const OwnerGuard self(this);
    const quint64 generation = ++m_generation;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        set(Status::data, std::nullopt, nullptr);
        co_return;
    }
    set(Status::loading, std::nullopt, nullptr);
    std::exception_ptr failure;
    GoogleWebReply reply;
    try {
        auto asking = googleWebTranslate(*m_http, m_origin, trimmed, source, target, GoogleBasicTranslator::kTimeout);
        reply = co_await asking;
    } catch (const HttpRequestError &e) {
        failure = std::make_exception_ptr(googleRequestFailure(e));
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer request or a clear wins over this one.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        set(Status::error, std::nullopt, failure);
        co_return;
    }
    set(Status::data, TranslationResult{trimmed, reply.text, source, reply.detected.toLower()}, nullptr);
}
