// The reader screen's side of the reading surfaces: the shown text after the translation view and the text
// rules, its highlights, the continuous reader's chapter loader and reports, and the selection's actions.
#include "features/reader/screen/reader_screen_controller.h"
#include "core/platform/freed_memory.h"

#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "l10n/gen/keys/ai.h"

#include <QPointer>

namespace {

QVariantList highlightsForSurface(const QList<HighlightLocal> &highlights)
{
    QVariantList out;
    for (const HighlightLocal &h : highlights)
        out.append(QVariantMap{{QStringLiteral("id"), h.id},
                               {QStringLiteral("start"), h.startOffset},
                               {QStringLiteral("end"), h.endOffset},
                               {QStringLiteral("color"), h.color},
                               {QStringLiteral("note"), h.note}});
    return out;
}

// One stored chapter for the continuous reader; nothing when the screen or its reader state has gone.
QCoro::Task<std::optional<ContinuousChapterBody>> peekForColumn(std::shared_ptr<ReaderScreenSession> session,
                                                                 QPointer<ReaderScreenController> self,
                                                                 QHash<int, QList<HighlightLocal>> *highlights,
                                                                 int idx)
{
    // Nothing is appended under a translation view.
    if (!session || !self || self->showingTranslation())
        co_return std::nullopt;
    auto peek = session->peekChapter(idx);
    const std::optional<CachedChapter> found = co_await std::move(peek);
    if (!found || !self)
        co_return std::nullopt;
    highlights->insert(idx, found->highlights);
    ContinuousChapterBody body;
    body.title = found->title;
    body.content = found->content;
    body.fromCache = found->fromCache;
    body.highlights = highlightsForSurface(found->highlights);
    co_return body;
}

} // namespace

bool ReaderScreenController::fromCache() const
{
    const auto *s = currentState();
    return s && s->fromCache;
}

int ReaderScreenController::pendingHighlightOffset() const
{
    const ReaderChapterState *s = currentState();
    if (!s || !s->pendingHighlightOffset || showingTranslation())
        return -1;
    // The offset may come from a route or a synced highlight: it never points past the chapter.
    return std::clamp(*s->pendingHighlightOffset, 0, int(s->content.size()));
}

void ReaderScreenController::pendingHighlightShown()
{
    if (m_session && !m_ended)
        m_session->clearPendingHighlight();
}

QVariantList ReaderScreenController::highlights() const
{
    return m_displayed ? highlightsForSurface(m_displayed->viewed.highlights) : QVariantList();
}

void ReaderScreenController::refreshDisplayed()
{
    const ReaderChapterState *s = currentState();
    if (!s) {
        m_displayed.reset();
        syncBookLinks();
        return;
    }
    const ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    const QString key = familyKey();
    const std::shared_ptr<ReaderTranslationView> view = hooks.translationViewFor ? hooks.translationViewFor(key) : nullptr;
    const ReaderTextRules rules = hooks.textRulesFor ? hooks.textRulesFor(key) : ReaderTextRules{};
    const bool rulesChanged = rules.revision != m_rules.revision || rules.isEmpty() != m_rules.isEmpty();
    m_rules = rules;
    m_displayed = m_pipeline.run(*s, view.get(), m_rules);
    const QString sample = m_directionSample.trimmed();
    m_textRightToLeft = m_pipeline.rightToLeft(sample.isEmpty() ? m_displayed->displayedContent : sample);
    // The continuous column rules its chapters itself: rules that came with this text (a novel's rules made
    // as its reader opened, not announced) reach it here.
    if (rulesChanged)
        applyColumnRules();
    syncBookLinks();
}

void ReaderScreenController::setDirectionSample(const QString &sample)
{
    if (sample == m_directionSample)
        return;
    m_directionSample = sample;
    if (!mounted())
        return;
    refreshDisplayed();
    emit chapterChanged();
}

void ReaderScreenController::applyColumnRules()
{
    auto *col = qobject_cast<ContinuousReaderColumn *>(m_column.data());
    if (!col)
        return;
    const ReaderTextRules rules = m_rules;
    col->setTransformText(rules.isEmpty() ? std::function<QString(const QString &)>()
                                          : std::function<QString(const QString &)>(rules.apply),
                          rules.revision);
}

bool ReaderScreenController::mayAddHighlight()
{
    if (!showingTranslation())
        return true;
    emit snackRequested(L10n::aiHighlightsUnavailable());
    return false;
}

void ReaderScreenController::attachContinuousColumn(QObject *column)
{
    auto *col = qobject_cast<ContinuousReaderColumn *>(column);
    if (!col)
        return;
    m_column = col;
    QPointer<ReaderScreenController> self(this);
    QHash<int, QList<HighlightLocal>> *highlights = &m_blockHighlights;
    // Asks for the session when a chapter is wanted: the column is attached before start() makes it.
    col->setChapterLoader([self, highlights](int idx) {
        return peekForColumn(self ? self->m_session : nullptr, self, highlights, idx);
    });
    applyColumnRules();
}

namespace {

// The selection's highlight edits; each holds the session until its write is stored.
QCoro::Task<> addSelectionHighlight(std::shared_ptr<ReaderScreenSession> session,
                                    QPointer<ReaderScreenController> self, int c, int start, int end, QString color,
                                    std::optional<QString> note)
{
    if (!session || !self || !self->mayAddHighlight())
        co_return;
    auto add = session->addHighlight(c, start, end, std::move(color), std::move(note));
    co_await add;
}

QCoro::Task<> updateSelectionHighlight(std::shared_ptr<ReaderScreenSession> session, qint64 id,
                                       std::optional<QString> color, std::optional<QString> note)
{
    if (!session)
        co_return;
    auto update = session->updateHighlight(id, std::move(color), std::move(note));
    co_await update;
}

QCoro::Task<> removeSelectionHighlight(std::shared_ptr<ReaderScreenSession> session, qint64 id)
{
    if (!session)
        co_return;
    auto remove = session->removeHighlight(id);
    co_await remove;
}

// A block's highlights after an edit; kept for the chapter too, so that scrolling into it later hands the reader
// state these rows, not the ones read when the block was appended.
QCoro::Task<QVariantList> loadSurfaceHighlights(std::shared_ptr<ReaderScreenSession> session,
                                                QPointer<ReaderScreenController> self,
                                                QHash<int, QList<HighlightLocal>> *kept, int c)
{
    if (!session)
        co_return QVariantList();
    auto load = session->loadHighlights(c);
    const QList<HighlightLocal> rows = co_await load;
    if (self)
        kept->insert(c, rows);
    co_return highlightsForSurface(rows);
}

} // namespace

void ReaderScreenController::attachSelectionScope(QObject *scopeObject, QObject *surface)
{
    auto *scope = qobject_cast<ReaderSelectionScope *>(scopeObject);
    if (!scope)
        return;
    // The surfaces are attached while the screen is being built, before start() makes the reader state: each
    // action asks for the session when it runs, never keeps the one of attaching time (there was none).
    QPointer<ReaderScreenController> self(this);
    const auto session = [self]() -> std::shared_ptr<ReaderScreenSession> { return self ? self->m_session : nullptr; };
    ReaderSelectionHost host;
    host.addHighlight = [self, session](int c, int start, int end, QString color, std::optional<QString> note) {
        return addSelectionHighlight(session(), self, c, start, end, std::move(color), std::move(note));
    };
    host.updateHighlight = [session](qint64 id, std::optional<QString> color, std::optional<QString> note) {
        return updateSelectionHighlight(session(), id, std::move(color), std::move(note));
    };
    host.removeHighlight = [session](qint64 id) { return removeSelectionHighlight(session(), id); };
    QHash<int, QList<HighlightLocal>> *kept = &m_blockHighlights;
    host.loadHighlights = [session, self, kept](int c) { return loadSurfaceHighlights(session(), self, kept, c); };
    host.addCustomHighlightColor = [](QRgb c) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().addCustomHighlightColor(c),
                                         QStringLiteral("addCustomHighlightColor"));
    };
    host.removeCustomHighlightColor = [](QRgb c) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().removeCustomHighlightColor(c),
                                         QStringLiteral("removeCustomHighlightColor"));
    };
    host.hideBuiltInHighlightColor = [](const QString &k) {
        ReaderPrefsNotifier::startLogged(ReaderPrefsNotifier::instance().hideBuiltInHighlightColor(k),
                                         QStringLiteral("hideBuiltInHighlightColor"));
    };
    host.storeHoldAction = [](const QString &key) {
        ReaderPrefsNotifier::instance().update({{QStringLiteral("selectionLongPressAction"), key}});
    };
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // The selected text with the screen's novel, so the action can open over this reader.
    const auto textEntry = [&hooks, self](const char *name) -> std::function<void(const QString &)> {
        const QString action = QString::fromLatin1(name);
        if (!hooks.hasAction(action))
            return {};
        return [action, self](const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}};
            if (self) {
                const ReaderChapterState *s = self->currentState();
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("chapterCount"), s ? s->chapterCount : 0);
                context.insert(QStringLiteral("showingTranslation"), self->showingTranslation());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(action, context);
        };
    };
    host.translate = textEntry("selectionTranslate");
    host.speak = textEntry("selectionSpeak");
    host.search = textEntry("selectionSearch");
    // The pronunciation rules have their editor among the reader's sheets: the surface chooser opens it.
    host.editSpeechRule = [self](const QString &text) {
        const QString phrase = text.trimmed();
        if (self && !phrase.isEmpty())
            emit self->m_listening->speechRuleRequested(phrase);
    };
    host.editTermRule = textEntry("selectionTermRule");
    // The story companion: a question about the selection, and a note on a name (with the chapter it was read in).
    if (!hooks.askOffered || hooks.askOffered())
        host.ask = textEntry("selectionAsk");
    if (hooks.hasAction(QStringLiteral("selectionCharacterNote"))) {
        host.characterNote = [self](int chapterIdx, const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}, {QStringLiteral("chapterIdx"), chapterIdx}};
            if (self) {
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionCharacterNote"), context);
        };
        host.characterNoteCandidate = hooks.characterNoteCandidate.function();
    }
    // The dictionary saves a looked-up word with the novel, chapter and sentence it was read in.
    if (hooks.hasAction(QStringLiteral("selectionLookUp")))
        host.lookUp = [self](const QString &text, const QString &sentence) {
            QVariantMap context{{QStringLiteral("text"), text}, {QStringLiteral("sentence"), sentence}};
            if (self) {
                const ReaderChapterState *s = self->currentState();
                context.insert(QStringLiteral("familyKey"), self->familyKey());
                context.insert(QStringLiteral("chapterIdx"), s ? s->chapterIdx : -1);
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data()));
            }
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionLookUp"), context);
        };
    if (hooks.hasAction(QStringLiteral("selectionSpeedRead")))
        host.speedRead = [self](int c, int offset) {
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionSpeedRead"),
                                                    {{QStringLiteral("chapterIdx"), c}, {QStringLiteral("offset"), offset},
                                                     {QStringLiteral("controller"), QVariant::fromValue<QObject *>(self.data())}});
        };
    if (hooks.hasAction(QStringLiteral("selectionShare")))
        host.shareHighlight = [](const QVariantMap &row) {
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionShare"), row);
        };
    if (auto *column = qobject_cast<ContinuousReaderColumn *>(surface)) {
        // The column's own read-from-here reaches the screen through the chooser's connection.
        scope->setActions(continuousSelectionActions(column, std::move(host)));
    } else if (auto *model = qobject_cast<PaginatedReaderModel *>(surface)) {
        host.readFromParagraph = [self](int c, int p) {
            if (self)
                self->m_listening->readFromSurfaceParagraph(c, p);
        };
        scope->setActions(paginatedSelectionActions(model, std::move(host)));
    }
}

void ReaderScreenController::continuousProgress(int chapterIdx, double fraction)
{
    if (!m_session || !mounted())
        return;
    // The paragraphs scrolled away go with their pictures; their memory goes back once the scrolling stops.
    FreedMemory::releaseWhenQuiet();
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == chapterIdx)
        setChapterProgressValue(fraction);
    m_session->saveProgress(chapterIdx, fraction);
}

void ReaderScreenController::continuousActiveChapter(int chapterIdx, const QString &title, const QString &rawContent,
                                                     bool fromCache)
{
    if (!m_session || !mounted() || showingTranslation())
        return;
    const ReaderChapterState *s = currentState();
    if (s && s->chapterIdx == chapterIdx)
        return;
    CachedChapter chapter;
    chapter.title = title;
    chapter.content = rawContent;
    chapter.fromCache = fromCache;
    chapter.highlights = m_blockHighlights.value(chapterIdx);
    m_session->setActiveChapter(chapterIdx, chapter);
}

void ReaderScreenController::continuousPrefetch(int chapterIdx)
{
    if (m_session && mounted())
        m_session->prefetchFrom(chapterIdx);
}
