/*
 * Holds the feedback form's fields and sends them through a repository shared by the process,
 * which tests can swap. submit() checks the trimmed message, sets m_submitting to keep out a
 * second call and awaits submitFeedback() in a coroutine of its own. That ends in sent(), or in an
 * error line with the form usable again.
 */
#include "features/feedback/presentation/feedback_sheet_model.h"

#include "core/state/app_scope.h"
#include "features/auth/domain/account_state.h"
#include "features/feedback/data/feedback_repository.h"
#include "l10n/gen/keys/feedback.h"

#include <QPointer>

namespace {
FeedbackRepository *&testRepository()
{
    static FeedbackRepository *repository = nullptr;
    return repository;
}

} // namespace

FeedbackRepository &feedbackService()
{
    // The override is looked up on each call, so a swap affects later calls, not references
    // already handed out. The pointer is not owned and must stay valid while it is set.
    static FeedbackRepository shared;
    return testRepository() ? *testRepository() : shared;
}

void useFeedbackServiceForTests(FeedbackRepository *repository)
{
    testRepository() = repository;
}

QString feedbackWireType(const QString &type)
{
    QString wire;
    // "chapterError" becomes "chapter_error": the E adds an underscore and a small e. A wire name
    // has no capitals and passes unchanged; an empty type becomes "general".
    for (const QChar c : type) {
        if (c.isUpper()) {
            wire += QLatin1Char('_');
            wire += c.toLower();
        } else {
            wire += c;
        }
    }
    return wire.isEmpty() ? QStringLiteral("general") : wire;
}

FeedbackSheetModel::FeedbackSheetModel(QObject *parent)
    : QObject(parent), m_contact(AccountStateSource::instance().current().email)
{
}

void FeedbackSheetModel::setMessage(const QString &message)
{
    if (message == m_message)
        return;
    m_message = message;
    emit stateChanged();
}

void FeedbackSheetModel::setContact(const QString &contact)
{
    if (contact == m_contact)
        return;
    m_contact = contact;
    emit stateChanged();
}

QString FeedbackSheetModel::hintKey() const
{
    const QString wire = feedbackWireType(m_type);
    if (wire == QLatin1String("chapter_error"))
        return QStringLiteral("feedbackTypeChapterErrorHint");
    if (wire == QLatin1String("novel_error"))
        return QStringLiteral("feedbackTypeNovelErrorHint");
    if (wire == QLatin1String("source_error"))
        return QStringLiteral("feedbackTypeSourceErrorHint");
    if (wire == QLatin1String("feature_request"))
        return QStringLiteral("feedbackTypeFeatureRequestHint");
    return QStringLiteral("feedbackTypeGeneralHint");
}

void FeedbackSheetModel::submit()
{
    if (m_submitting)
        return;
    const QString message = m_message.trimmed();
    // Sizes are of the trimmed text in UTF-16 units: 5 to 2000 pass, while "  ab  " counts as 2
    // and is refused.
    if (message.size() < kMinLength) {
        m_errorText = L10n::feedbackErrorTooShort();
        emit stateChanged();
        return;
    }
    if (message.size() > kMaxLength) {
        m_errorText = L10n::feedbackErrorTooLong();
        emit stateChanged();
        return;
    }
    m_submitting = true;
    m_errorText.clear();
    emit stateChanged();
    // The lambda captures nothing: parameters are copied into the coroutine's frame, while
    // captures would die with the lambda at the end of this statement.
    [](QPointer<FeedbackSheetModel> self, QString contact, QVariantMap context, QString message,
       QString type) -> QCoro::Task<> {
        FeedbackSubmissionResult result;
        std::exception_ptr error;
        try {
            result = co_await submitFeedback(feedbackService(), AppScope::instance().prefs(), contact, context, message, type);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        // m_submitting stays true after a success, so further submit() calls on this model do
        // nothing.
        if (!error) {
            emit self->sent(result.deduped);
            co_return;
        }
        bool rateLimited = false;
        try {
            std::rethrow_exception(error);
        } catch (const FeedbackRateLimitedException &) {
            rateLimited = true;
        } catch (...) {
        }
        self->m_submitting = false;
        self->m_errorText = rateLimited ? L10n::feedbackErrorRateLimited() : L10n::feedbackErrorSendFailed();
        emit self->stateChanged();
    }(this, m_contact.trimmed(), m_context, message, feedbackWireType(m_type));
}
