/*
 * Connects the reader screen to speech, to the chapter loader and to views and actions that other
 * areas install. Speech commands go to an installed handler when there is one; otherwise stop,
 * pause, resume and the notice's dismissal change the local state through `setState`, which is
 * what announces changes. The notifier-backed session forwards screen commands to a shared
 * `ReaderNotifier` and relays its change signal, while the failed session answers with empty
 * results. The hooks object keeps view addresses and action handlers, and is the same scope-owned
 * instance for C++ and QML.
 */
#include "features/reader/screen/reader_screen_seams.h"

#include <QLocale>

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "core/database/app_database.h"
#include "core/database/database_service.h"
#include "features/reader/domain/chapter_parse.h"

ReaderSpeech &ReaderSpeech::instance()
{
    return AppScope::instance().get<ReaderSpeech>();
}

std::unique_ptr<ReaderSpeech> ReaderSpeech::create(AppScope &)
{
    return std::make_unique<ReaderSpeech>();
}

void ReaderSpeech::setState(ReaderSpeechState next)
{
    // The comparison covers every field, so reporting an identical state again emits nothing,
    // while a new `spokenWordIndex` alone is enough to emit.
    if (next == m_state)
        return;
    // The member is replaced before the signal goes out, so a slot that calls `state()` already
    // sees the new value; the old one survives only in this local copy.
    const ReaderSpeechState previous = std::exchange(m_state, std::move(next));
    emit stateChanged(previous, m_state);
}

void ReaderSpeech::stop()
{
    // An installed handler takes over completely: the state stays as it is here until the speech
    // side reports the outcome through `setState`.
    if (stopHandler) {
        stopHandler();
        return;
    }
    // A default state clears more than the status: the chapter goes back to -1, and both notices
    // and the spoken words are emptied too.
    setState({});
}

void ReaderSpeech::pause()
{
    if (pauseHandler) {
        pauseHandler();
        return;
    }
    // Without a handler only `playing` can become `paused`; a `preparing` state is left as it is.
    if (m_state.status != ReaderSpeechState::Status::playing)
        return;
    ReaderSpeechState next = m_state;
    next.status = ReaderSpeechState::Status::paused;
    setState(std::move(next));
}

void ReaderSpeech::resume()
{
    if (resumeHandler) {
        resumeHandler();
        return;
    }
    // An idle state names no chapter to go on with, so it stays idle. Both `paused` and
    // `preparing` become `playing`; if it was playing already, `setState` finds no difference and
    // stays silent.
    if (m_state.idle())
        return;
    ReaderSpeechState next = m_state;
    next.status = ReaderSpeechState::Status::playing;
    setState(std::move(next));
}

void ReaderSpeech::updateNowPlayingMetadata(const QString &coverUri, const QString &workTitle)
{
    if (metadataHandler)
        metadataHandler(coverUri, workTitle);
}

void ReaderSpeech::setPageFollower(bool on)
{
    if (pageFollowerHandler)
        pageFollowerHandler(on);
}

void ReaderSpeech::dismissHeavyVoiceNotice()
{
    if (dismissHeavyVoiceHandler) {
        dismissHeavyVoiceHandler();
        return;
    }
    // Only the heavy-voice notice is emptied; status, place and language notice are kept. With no
    // notice showing, the copy equals the current state and no signal follows.
    ReaderSpeechState next = m_state;
    next.heavyVoiceNotice.clear();
    setState(std::move(next));
}

QString ReaderSpeech::displayNameOf(const QString &code) const
{
    if (languageDisplayName)
        return languageDisplayName(code);
    const QLocale locale(code);
    // `QLocale` falls back to the C locale for a code it can't read, and that locale's name would
    // mean nothing to a reader, so the code itself is returned. A known code such as "de" goes on
    // and gives "Deutsch".
    if (locale.language() == QLocale::C || code.trimmed().isEmpty())
        return code;
    const QString name = locale.nativeLanguageName();
    // Where the platform data has no native name, Qt's English name for the language is used.
    return name.isEmpty() ? QLocale::languageToString(locale.language()) : name;
}

void ReaderSpeech::startChapter(StartRequest request)
{
    // Without a handler the request is dropped and the state doesn't change, so the caller sees no
    // `preparing` phase.
    if (startHandler)
        startHandler(request);
}

NotifierReaderSession::NotifierReaderSession(std::shared_ptr<ReaderNotifier> notifier)
    : m_notifier(std::move(notifier))
{
    // The notifier must not be null, as it is used here and in every forwarded call. It is shared
    // and may outlive this session; with `this` as receiver, Qt ends the connection when the
    // session is destroyed.
    connect(m_notifier.get(), &ReaderNotifier::stateChanged, this, &ReaderScreenSession::changed);
}

ReaderScreenSession::Status NotifierReaderSession::status() const
{
    switch (m_notifier->status()) {
    case ReaderNotifier::Status::loading:
        return Status::loading;
    case ReaderNotifier::Status::data:
        return Status::data;
    case ReaderNotifier::Status::error:
        break;
    }
    return Status::error;
}

QString NotifierReaderSession::errorText() const
{
    // A parse failure's own description goes before the notifier's general message.
    if (const auto parse = parseFailure())
        return parse->toString();
    return m_notifier->errorMessage();
}

std::optional<ChapterParseException> NotifierReaderSession::parseFailure() const
{
    const std::exception_ptr error = m_notifier->error();
    // Rethrowing a null `exception_ptr` is undefined behaviour, so having no error must be ruled
    // out first.
    if (!error)
        return std::nullopt;
    // Rethrowing is how the concrete type is recovered from the pointer. A parse failure is
    // returned as a copy; any other exception is swallowed here and gives none, which sends
    // `errorText()` to the general message.
    try {
        std::rethrow_exception(error);
    } catch (const ChapterParseException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

void NotifierReaderSession::goToChapter(int idx, std::optional<double> scrollPercent, bool jump)
{
    // A QCoro task starts running at once and carries on after its task object is destroyed, so
    // dropping it doesn't cancel the work. The caller gets no result, and an exception stays
    // unseen inside the task. The other commands here that discard their task work the same way.
    auto task = m_notifier->goToChapter(idx, scrollPercent, std::nullopt, jump);
    Q_UNUSED(task);
}

void NotifierReaderSession::refreshCurrentHighlights()
{
    auto task = m_notifier->refreshCurrentHighlights();
    Q_UNUSED(task);
}

void NotifierReaderSession::jumpToHighlight(int idx, int offset, bool jump)
{
    auto task = m_notifier->jumpToHighlight(idx, offset, jump);
    Q_UNUSED(task);
}

void NotifierReaderSession::flushProgress()
{
    auto task = m_notifier->flushProgress();
    Q_UNUSED(task);
}

QCoro::Task<std::optional<RemoteReadingPosition>> NotifierReaderSession::checkRemoteProgress()
{
    // The notifier outlives this call: the session holds it and the caller holds the session.
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto check = notifier->checkRemoteProgress();
    co_return co_await std::move(check);
}

void NotifierReaderSession::goToRemotePosition(RemoteReadingPosition position)
{
    auto task = m_notifier->goToRemotePosition(position);
    Q_UNUSED(task);
}

void NotifierReaderSession::retry()
{
    m_notifier->retryFailedLoad();
}

void NotifierReaderSession::reloadChapterFromServer(int idx)
{
    auto task = m_notifier->reloadChapterFromServer(idx);
    Q_UNUSED(task);
}

ReaderScreenHooks &ReaderScreenHooks::instance()
{
    return AppScope::instance().get<ReaderScreenHooks>();
}

std::unique_ptr<ReaderScreenHooks> ReaderScreenHooks::create(AppScope &)
{
    // The constructor is private, so `std::make_unique` couldn't reach it; a member function can
    // call `new` itself.
    return std::unique_ptr<ReaderScreenHooks>(new ReaderScreenHooks());
}

ReaderScreenHooks *ReaderScreenHooks::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton(instance());
}

void ReaderScreenHooks::setSettingsSheet(const QUrl &url)
{
    if (url == m_settingsSheet)
        return;
    m_settingsSheet = url;
    emit settingsSheetChanged();
}

void ReaderScreenHooks::setLastTimeSheetCard(const QUrl &url)
{
    if (url == m_lastTimeSheetCard)
        return;
    m_lastTimeSheetCard = url;
    // Both welcome-back cards share this signal, so a change to either makes QML bindings on both
    // read their address again.
    emit lastTimeCardChanged();
}

void ReaderScreenHooks::setLastTimeCard(const QUrl &url)
{
    if (url == m_lastTimeCard)
        return;
    m_lastTimeCard = url;
    emit lastTimeCardChanged();
}

void ReaderScreenHooks::setEndCommentsCard(const QUrl &url)
{
    if (url == m_endCommentsCard)
        return;
    m_endCommentsCard = url;
    emit endCommentsCardChanged();
}

void ReaderScreenHooks::setSearchHitBar(const QUrl &url)
{
    if (url == m_searchHitBar)
        return;
    m_searchHitBar = url;
    emit searchHitBarChanged();
}

void ReaderScreenHooks::setSpeechBar(const QUrl &url)
{
    if (url == m_speechBar)
        return;
    m_speechBar = url;
    emit speechBarChanged();
}

void ReaderScreenHooks::setReaderActive(bool active)
{
    if (active == m_readerActive)
        return;
    m_readerActive = active;
    emit readerActiveChanged();
}

void ReaderScreenHooks::setComicShown(bool shown)
{
    if (shown == m_comicShown)
        return;
    m_comicShown = shown;
    emit comicShownChanged();
}

void ReaderScreenHooks::setActionHandler(const QString &action, ActionHandler handler)
{
    // An empty handler removes the action, so the table holds only callable entries and
    // `runAction` needs no further test. Installing under a name already present replaces its
    // handler.
    if (handler)
        m_actions.insert(action, std::move(handler));
    else
        m_actions.remove(action);
    // Emitted even when nothing changed, such as on removing an action that wasn't installed.
    emit actionsChanged();
}

bool ReaderScreenHooks::runAction(const QString &action, const QVariantMap &context)
{
    const auto it = m_actions.constFind(action);
    if (it == m_actions.constEnd())
        return false;
    (*it)(context);
    // True means that a handler was found and called, not that the action succeeded.
    return true;
}

QCoro::Task<QString> NotifierReaderSession::chapterTitleFor(int idx)
{
    // The user's own title wins for a web novel; a book's section has only its title.
    const QString familyKey = m_notifier->familyKey();
    const bool book = familyKey.startsWith(QLatin1String("book:"));
    const QString sql = book ? QStringLiteral("SELECT title FROM book_sections WHERE book_key = ? AND section_idx = ?")
                             : QStringLiteral("SELECT custom_title, title FROM chapters WHERE novel_key = ? AND idx = ?");
    // The book table stores its key without the prefix, so "book:abc" is looked up as "abc"; a
    // novel's key is used whole. Both queries take the key first and the index second, so one
    // argument list serves either.
    const QList<SqlValue> args{book ? familyKey.mid(5) : familyKey, qint64(idx)};
    // The block also covers the wait for the query, so a database error ends as an empty title
    // instead of reaching the caller.
    try {
        if (!DatabaseService::instance().isOpen())
            co_return QString();
        auto select = DatabaseService::instance().db().select(sql, args);
        const QList<SqlRow> rows = co_await std::move(select);
        if (rows.isEmpty())
            co_return QString();
        // A NULL or any other non-text value reads as empty, and so does text made only of spaces.
        // A custom title of "  " therefore falls through to the stored title.
        const auto text = [](const SqlValue &v) {
            return std::holds_alternative<QString>(v) ? std::get<QString>(v).trimmed() : QString();
        };
        // The book query doesn't select `custom_title`, so it is looked at only for a novel.
        if (!book) {
            const QString custom = text(rows.first().value(u"custom_title"));
            if (!custom.isEmpty())
                co_return custom;
        }
        co_return text(rows.first().value(u"title"));
    } catch (...) {
        co_return QString();
    }
}

std::optional<ChapterParseException> FailedReaderSession::parseFailure() const
{
    return std::nullopt;
}

QCoro::Task<std::optional<RemoteReadingPosition>> FailedReaderSession::checkRemoteProgress()
{
    // Finishes at once with no position, so a caller that awaits it goes straight on.
    co_return std::nullopt;
}

QCoro::Task<QString> FailedReaderSession::chapterTitleFor(int)
{
    co_return QString();
}

QCoro::Task<std::optional<CachedChapter>> ReaderScreenSession::peekChapter(int)
{
    // This default serves sessions without stored chapters, `FailedReaderSession` among them.
    co_return std::nullopt;
}

QCoro::Task<std::optional<CachedChapter>> NotifierReaderSession::peekChapter(int idx)
{
    // The notifier outlives this call: the session holds it and the caller holds the session.
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto peek = notifier->peekCachedChapter(idx);
    co_return co_await std::move(peek);
}

QCoro::Task<> ReaderScreenSession::addHighlight(int, int, int, QString, std::optional<QString>)
{
    // Completes normally though nothing is stored, so the caller can't tell it from a stored edit.
    // The update and removal defaults below do the same.
    co_return;
}

QCoro::Task<> ReaderScreenSession::updateHighlight(qint64, std::optional<QString>, std::optional<QString>)
{
    co_return;
}

QCoro::Task<> ReaderScreenSession::removeHighlight(qint64)
{
    co_return;
}

QCoro::Task<QList<HighlightLocal>> ReaderScreenSession::loadHighlights(int)
{
    co_return {};
}

// Each edit keeps the notifier alive until it is stored.
QCoro::Task<> NotifierReaderSession::addHighlight(int idx, int start, int end, QString color,
                                                  std::optional<QString> note)
{
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto add = notifier->addHighlight(idx, start, end, std::move(color), std::move(note));
    // Unlike the commands that drop their task, the edits are awaited, so a failure in the
    // notifier reaches whoever awaits this call.
    co_await add;
}

QCoro::Task<> NotifierReaderSession::updateHighlight(qint64 id, std::optional<QString> color,
                                                     std::optional<QString> note)
{
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto update = notifier->updateHighlight(id, std::move(color), std::move(note));
    co_await update;
}

QCoro::Task<> NotifierReaderSession::removeHighlight(qint64 id)
{
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto remove = notifier->removeHighlight(id);
    co_await remove;
}

QCoro::Task<QList<HighlightLocal>> NotifierReaderSession::loadHighlights(int idx)
{
    std::shared_ptr<ReaderNotifier> notifier = m_notifier;
    auto load = notifier->loadHighlights(idx);
    QList<HighlightLocal> rows = co_await load;
    co_return rows;
}

void NotifierReaderSession::setActiveChapter(int idx, const CachedChapter &chapter)
{
    // The text, its origin, the highlights and the title all come from the caller's copy of the
    // chapter, so `idx` must be the index of that same chapter.
    m_notifier->setActiveChapter(idx, chapter.content, chapter.fromCache, chapter.highlights, chapter.title);
}

bool NotifierReaderSession::takeSeamlessAdvance()
{
    return m_notifier->takeSeamlessAdvance();
}

void NotifierReaderSession::prefetchFrom(int idx)
{
    auto task = m_notifier->prefetchFrom(idx);
    Q_UNUSED(task);
}
