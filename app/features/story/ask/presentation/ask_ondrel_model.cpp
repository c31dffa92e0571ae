/*
 * Keeps the state of one question-and-answer conversation and runs its background work. start
 * watches the stored questions and prepare loads the horizon, without which send refuses. send
 * moves the text into the pending state and starts a task that asks, stores the answer and then
 * clears the pending state; the answer itself comes back through the history watcher. On an error
 * fail puts text and quote back so that retry can send them again. The view has a single signal,
 * changed, and messages and suggestions are built anew at each read.
 */
#include "features/story/ask/presentation/ask_ondrel_model.h"

#include "core/database/database_service.h"
#include "core/database/query_watcher.h"
#include "core/database/tables/generated/story_questions_table.h"
#include "core/logging/log.h"
#include "features/ai/data/ai_keys.h"
#include "features/ai/domain/ai_error.h"
#include "features/story/ask/story_ask.h"
#include "features/story/ask/story_questions_repository.h"
#include "features/story/data/story_ai_provider.h"
#include "features/story/data/story_horizon_source.h"
#include "features/story/presentation/story_ui_hooks.h"
#include "l10n/gen/keys/ai.h"
#include "l10n/localizations.h"

#include <cxxabi.h>
#include <typeinfo>

namespace {

const QString kTag = QStringLiteral("AskOndrel");

// typeid on the reference gives the thrown object's own type, not std::exception. The demangled
// name is allocated with malloc and so released with std::free, which accepts null; if demangling
// fails the raw name is used.
QString typeNameOf(const std::exception &e)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString out = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return out;
}

// What the log line names of a failed question: the error itself for the AI's own failures, the error's type for
// any other.
QString failureLogText(std::exception_ptr error)
{
    // Rethrowing is the way to sort a stored exception by type. AiException is tried first so that
    // its message is logged and not just a type name.
    try {
        std::rethrow_exception(error);
    } catch (const AiException &e) {
        return QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return typeNameOf(e);
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace

// With no quote and people A, B, C the result is where is A, where is B, last chapter. With the
// quote "Lena" and people "lena", Marc, only "lena" is considered beside the quote and dropped as
// the same name, leaving who is Lena and last chapter.
QList<AskSuggestion> askSuggestions(const QString &quote, const QStringList &people)
{
    QList<AskSuggestion> out;
    if (!quote.isEmpty() && quote.size() <= 40)
        out.append({QStringLiteral("storyAskWhoIs"), quote});
    const QStringList offered = people.mid(0, quote.isEmpty() ? 2 : 1);
    for (const QString &name : offered) {
        if (name.compare(quote, Qt::CaseInsensitive) != 0)
            out.append({QStringLiteral("storyAskWhereIs"), name});
    }
    out.append({QStringLiteral("storyAskLastChapter"), QString()});
    return out.mid(0, 3);
}

AskOndrelModel::AskOndrelModel(QObject *parent) : QObject(parent) {}

// A QPointer is cleared only in QObject's own destructor, after this class's members are gone. The
// shared flag turns false before that, so a send task that resumes sees it and leaves the model
// alone.
AskOndrelModel::~AskOndrelModel()
{
    *m_alive = false;
}

void AskOndrelModel::start(const QString &familyKey, const QString &quote)
{
    m_familyKey = familyKey;
    m_quote = quote.trimmed();
    // Assigning the new watcher destroys the one of an earlier start. Its updates are passed on as
    // changed, which is how a newly stored answer reaches the view.
    m_history = StoryQuestionsRepository().watch(familyKey);
    connect(m_history.get(), &QueryWatcherBase::updated, this, &AskOndrelModel::changed);
    emit changed();
    prepare();
}

void AskOndrelModel::prepare()
{
    // The lambda captures nothing and gets its data as parameters: those are copied into the
    // coroutine, while captures would die with the lambda when prepare returns. The model can be
    // deleted during any await, hence the check of self after each one.
    auto task = [](QPointer<AskOndrelModel> self, QString key) -> QCoro::Task<> {
        try {
            StoryHorizonSource source(DatabaseService::instance().db()); // outlives its load
            auto loading = source.load(key);
            const StoryHorizon horizon = co_await loading;
            if (!self)
                co_return;
            auto making = storyAiFor(key, horizon);
            const std::shared_ptr<StoryAi> ai = co_await making;
            if (!self)
                co_return;
            auto people = storyRecentPeople(*ai);
            const QStringList names = co_await people;
            if (!self)
                co_return;
            // Horizon and names are set together after the last await, so prepared turns true only
            // when the suggestions have their people too.
            self->m_horizon = horizon;
            self->m_people = names;
            emit self->changed();
        } catch (...) {
            // The tab stays in its preparing state.
            logLine(kTag, QStringLiteral("prepare failed: ") + describeException(std::current_exception()));
        }
    };
    task(this, m_familyKey);
}

QString AskOndrelModel::send(const QString &raw)
{
    const QString text = raw.trimmed();
    if (text.isEmpty() || m_pending || !m_horizon)
        return {};
    if (!AiServices::instance().ready())
        return QStringLiteral("settings");
    // The quote is copied before m_quote is cleared: the task needs it for the prompt and the
    // stored row, and fail needs it to restore the field.
    const QString quote = m_quote;
    m_pending = text;
    m_pendingQuote = quote;
    m_errorText.clear();
    m_failed.reset();
    m_quote.clear();
    emit changed();

    auto task = [](QPointer<AskOndrelModel> self, std::shared_ptr<bool> alive, QString key, StoryHorizon horizon,
                   QString text, QString quote) -> QCoro::Task<> {
        try {
            auto making = storyAiFor(key, horizon);
            const std::shared_ptr<StoryAi> ai = co_await making;
            auto asking = askStory(*ai, text, quote, askSearchFor(key, horizon, ai->lang()));
            const StoryAnswer answer = co_await asking;
            // Stored even when the tab has gone meanwhile.
            auto storing = StoryQuestionsRepository().add(answer.text, answer.cited, key, horizon.chapterIdx, ai->lang(),
                                                          text, quote);
            co_await storing;
            // The pending entry goes only after the row is written, so a failed write still counts
            // as a failed question and can be retried.
            if (self && *alive) {
                self->m_pending.reset();
                emit self->changed();
            }
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            logLine(kTag, QStringLiteral("failed: ") + failureLogText(error));
            if (self && *alive)
                self->fail(error, text, quote);
        }
    };
    // The horizon was checked at the top of send and is passed by value, so the answer is stored
    // under the chapter it was asked at even if the model goes away.
    task(this, m_alive, m_familyKey, *m_horizon, text, quote);
    return QStringLiteral("sent");
}

void AskOndrelModel::fail(std::exception_ptr error, const QString &text, const QString &quote)
{
    bool isAi = false;
    try {
        std::rethrow_exception(error);
    } catch (const AiException &) {
        isAi = true;
    } catch (...) {
    }
    // Leaving the pending state lets send accept text again, and a set m_failed is what makes
    // canRetry true. The quote goes back to m_quote because that is where send reads it.
    m_pending.reset();
    m_failed = text;
    m_quote = quote;
    // The provider's own failures get their catalogue text; anything else (an unreadable reply, the database)
    // the generic one.
    m_errorText = isAi ? storyFailureText(error)
                       : CurrentLocalizations::instance().catalogue().text(L10n::aiErrorGeneric);
    emit changed();
}

QString AskOndrelModel::retry()
{
    // send receives a reference into m_failed and resets m_failed later; this works because it
    // takes its trimmed copy first.
    return m_failed ? send(*m_failed) : QString();
}

void AskOndrelModel::clearHistory()
{
    // Refused while a question is pending, since its answer would be stored after the clearing and
    // reappear in the emptied history.
    if (m_pending)
        return;
    auto task = [](QString key) -> QCoro::Task<> {
        try {
            auto clearing = StoryQuestionsRepository().clear(key);
            co_await clearing;
        } catch (...) {
            logLine(kTag, QStringLiteral("clear failed: ") + describeException(std::current_exception()));
        }
    };
    task(m_familyKey);
}

bool AskOndrelModel::hasHistory() const
{
    return m_history && !m_history->value().isEmpty();
}

QVariantList AskOndrelModel::messages() const
{
    QVariantList out;
    if (m_history) {
        for (const StoryQuestionLocal &row : m_history->value()) {
            QVariantList cited;
            for (int c : storyQuestionCited(row))
                cited.append(c);
            out.append(QVariantMap{{"question", row.question}, {"quote", row.quote}, {"answer", row.answer},
                                   {"cited", cited}, {"thinking", false}});
        }
    }
    // The question being answered comes last, with an empty answer and thinking set, which tells
    // it apart from the stored rows.
    if (m_pending)
        out.append(QVariantMap{{"question", *m_pending}, {"quote", m_pendingQuote}, {"answer", QString()},
                               {"cited", QVariantList()}, {"thinking", true}});
    return out;
}

void AskOndrelModel::setQuote(const QString &quote)
{
    // An unchanged quote emits nothing, so a binding that writes the same value back does not set
    // off another round of updates.
    if (m_quote == quote)
        return;
    m_quote = quote;
    emit changed();
}

QVariantList AskOndrelModel::suggestions() const
{
    QVariantList out;
    for (const AskSuggestion &s : askSuggestions(m_quote, m_people))
        out.append(QVariantMap{{"key", s.key}, {"arg", s.arg}});
    return out;
}
