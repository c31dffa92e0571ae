/*
 * Connects the continuous column, the paginated model and the selection scope to the reader state,
 * which is reached through the host's callbacks. Attaching installs callbacks on a surface; they
 * look the session up when they run and start coroutines that hold it until their work ends.
 * Reports come back from the surfaces, update the screen's progress and are saved through the
 * session. The highlight rows in m_blockHighlights tie these paths together: loading a block or
 * editing a highlight fills them, and the chapter that becomes active takes them along. The
 * translation view blocks new highlights, appended chapters and changes of the active chapter.
 */
#include "features/reader/screen/surfaces/reader_screen_surfaces.h"

#include "core/platform/freed_memory.h"
#include "features/reader/domain/reader_background.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/highlight_providers.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "features/reader/surfaces/continuous/continuous_reader_column.h"
#include "features/reader/surfaces/paginated/paginated_reader_model.h"
#include "features/reader/surfaces/selection/reader_selection_scope.h"
#include "l10n/gen/keys/ai.h"

#include <QUrl>

namespace {

// One stored chapter for the continuous reader; nothing when the screen or its reader state has gone.
QCoro::Task<std::optional<ContinuousChapterBody>> peekForColumn(std::shared_ptr<ReaderScreenSession> session,
                                                                 QPointer<ReaderScreenSurfaces> self,
                                                                 QHash<int, QList<HighlightLocal>> *highlights,
                                                                 int idx)
{
    // Nothing is appended under a translation view.
    if (!session || !self || self->showingTranslation())
        co_return std::nullopt;
    // The session is a by-value parameter, so the coroutine's frame keeps it alive while the read
    // is under way, even if the screen drops its own reference.
    auto peek = session->peekChapter(idx);
    const std::optional<CachedChapter> found = co_await std::move(peek);
    // `self` is tested again because the object may have been destroyed during the wait.
    // `highlights` points into that object, so writing to it without this test could touch freed
    // memory.
    if (!found || !self)
        co_return std::nullopt;
    // The rows are kept in their stored form for continuousActiveChapter, while the column gets
    // them converted for drawing.
    highlights->insert(idx, found->highlights);
    ContinuousChapterBody body;
    body.title = found->title;
    body.content = found->content;
    body.fromCache = found->fromCache;
    body.highlights = highlightsForSurface(found->highlights);
    co_return body;
}

} // namespace

// The hand-over object is a child of this one and is deleted with it, so the pointer behind the
// constant property stays the same for as long as the surfaces live.
ReaderScreenSurfaces::ReaderScreenSurfaces(Host host, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_curlHandoff(new ChapterCurlHandoff(this))
{
}

bool ReaderScreenSurfaces::showingTranslation() const
{
    // No shown text counts as no translation, so callers need no test of their own for a missing
    // chapter.
    const DisplayedTextPipeline::Result *shown = m_host.displayed();
    return shown && shown->showingTranslation;
}

int ReaderScreenSurfaces::pendingHighlightOffset() const
{
    const ReaderChapterState *s = m_host.state();
    // The optional itself is tested, not its value, so offset 0, the chapter's start, is still a
    // place to show. Only the absence of an offset, of a chapter or of the loaded text gives −1.
    if (!s || !s->pendingHighlightOffset || showingTranslation())
        return -1;
    // The offset may come from a route or a synced highlight: it never points past the chapter.
    return std::clamp(*s->pendingHighlightOffset, 0, int(s->content.size()));
}

void ReaderScreenSurfaces::pendingHighlightShown()
{
    // Does nothing once the screen has ended, so a late report from a surface leaves the pending
    // place in the reader state as it was.
    if (const std::shared_ptr<ReaderScreenSession> session = m_host.session(); session && !m_host.ended())
        session->clearPendingHighlight();
}

QVariantList ReaderScreenSurfaces::highlights() const
{
    const DisplayedTextPipeline::Result *shown = m_host.displayed();
    // Both texts are handed over because the rows belong to the viewed chapter, while the surface
    // draws displayedContent, which can differ from it after the text rules.
    return shown ? placeHighlightsOver(highlightsForSurface(shown->viewed.highlights), shown->displayedContent,
                                       shown->viewed.content)
                 : QVariantList();
}

bool ReaderScreenSurfaces::mayAddHighlight()
{
    // This is more than a query: a refusal also shows a snack. Call it when the user really asks
    // for a highlight, not to decide whether to draw a button.
    if (!showingTranslation())
        return true;
    m_host.snack(L10n::aiHighlightsUnavailable());
    return false;
}

QVariantMap ReaderScreenSurfaces::typography() const
{
    const ReaderPrefs &prefs = m_host.prefs();
    // The font size goes out as stored; the other three settings are turned into values by
    // ReaderTheme first.
    return {{QStringLiteral("fontSize"), prefs.fontSize},
            {QStringLiteral("lineHeight"), ReaderTheme::lineHeightValueFor(prefs.lineHeight)},
            {QStringLiteral("margin"), ReaderTheme::marginValueFor(prefs.margin)},
            {QStringLiteral("paragraphSpacing"), ReaderTheme::paragraphSpacingFor(prefs.paragraphSpacing)}};
}

QVariantMap ReaderScreenSurfaces::background() const
{
    const ReaderPrefs &prefs = m_host.prefs();
    // The map starts as "none", and a kind is set only when its value resolves. An unknown preset
    // or a file path that cannot be had therefore leaves no background rather than a kind without
    // its id or address. A stored opacity of 1.4 goes out as 1.0.
    QVariantMap m{{QStringLiteral("kind"), QStringLiteral("none")},
                  {QStringLiteral("opacity"), std::clamp(prefs.bgOpacity, 0.0, 1.0)}};
    const QString &value = prefs.bgImage;
    switch (readerBgKind(value)) {
    case ReaderBgKind::preset:
        if (readerBgPreset(value)) {
            m.insert(QStringLiteral("kind"), QStringLiteral("preset"));
            // Cuts off the seven characters of the prefix, so "preset:paper" is handed on as
            // "paper".
            m.insert(QStringLiteral("presetId"), value.mid(int(qstrlen("preset:"))));
        }
        break;
    case ReaderBgKind::file:
        if (const std::optional<QString> path = readerBgFilePath(value)) {
            m.insert(QStringLiteral("kind"), QStringLiteral("file"));
            // fromLocalFile also encodes characters that mean something in an address, so a "#" in
            // a file name does not cut the path short.
            m.insert(QStringLiteral("fileUrl"), QUrl::fromLocalFile(*path));
        }
        break;
    case ReaderBgKind::none:
        break;
    }
    return m;
}

void ReaderScreenSurfaces::applyColumnRules()
{
    // Null before a column is attached and after it was destroyed, since m_column is a QPointer;
    // rules that change then are picked up by the next attachContinuousColumn.
    auto *col = qobject_cast<ContinuousReaderColumn *>(m_column.data());
    if (!col)
        return;
    const ReaderTextRules rules = m_host.rules();
    // Without rules the column gets an empty function, not one that returns its input. The
    // revision goes along in both cases.
    col->setTransformText(rules.isEmpty() ? std::function<QString(const QString &)>()
                                          : std::function<QString(const QString &)>(rules.apply),
                          rules.revision);
}

void ReaderScreenSurfaces::keepHighlights(int chapterIdx, const QList<HighlightLocal> &highlights)
{
    // Replaces whatever was kept for the chapter, so the latest rows win.
    m_blockHighlights.insert(chapterIdx, highlights);
}

void ReaderScreenSurfaces::attachContinuousColumn(QObject *column)
{
    auto *col = qobject_cast<ContinuousReaderColumn *>(column);
    if (!col)
        return;
    // Stored before applyColumnRules below, which finds the column through this member.
    m_column = col;
    QPointer<ReaderScreenSurfaces> self(this);
    // A plain pointer to a member, valid only while this object lives. The loader passes `self`
    // beside it, and peekForColumn tests that before it writes.
    QHash<int, QList<HighlightLocal>> *highlights = &m_blockHighlights;
    // Asks for the session when a chapter is wanted: the column is attached before the screen starts and makes it.
    col->setChapterLoader([self, highlights](int idx) {
        // If the surfaces have gone or no session exists yet, peekForColumn gets a null session
        // and answers with no chapter.
        return peekForColumn(self ? self->m_host.session() : nullptr, self, highlights, idx);
    });
    applyColumnRules();
}

namespace {

// A chapter's stored title (none when it has none); the session is held until it answers.
QCoro::Task<std::optional<QString>> storedChapterTitle(std::shared_ptr<ReaderScreenSession> session, int idx)
{
    if (!session)
        co_return std::nullopt;
    auto lookUp = session->chapterTitleFor(idx);
    const QString title = co_await lookUp;
    // An empty title is turned into none, so the model need not tell an untitled chapter from a
    // title to draw.
    co_return title.isEmpty() ? std::nullopt : std::optional<QString>(title);
}

} // namespace

void ReaderScreenSurfaces::attachPaginatedModel(QObject *model)
{
    auto *pages = qobject_cast<PaginatedReaderModel *>(model);
    if (!pages)
        return;
    // Kept for pagedShownParagraph, which asks the model for the sheet's place.
    m_pages = pages;
    QPointer<ReaderScreenSurfaces> self(this);
    // Asks for the session at each look-up: the model is attached before the screen starts and makes it.
    pages->setChapterTitleLookup(
        [self](int idx) { return storedChapterTitle(self ? self->m_host.session() : nullptr, idx); });
}

namespace {

// The selection's highlight edits; each holds the session until its write is stored.
QCoro::Task<> addSelectionHighlight(std::shared_ptr<ReaderScreenSession> session, QPointer<ReaderScreenSurfaces> self,
                                    int c, int start, int end, QString color, std::optional<QString> note)
{
    // The order matters: without a session or surfaces the edit ends silently, and the translation
    // test, which may show a snack, comes last.
    if (!session || !self || !self->mayAddHighlight())
        co_return;
    auto add = session->addHighlight(c, start, end, std::move(color), std::move(note));
    co_await add;
}

// Unlike adding, changing and removing are not tested for a translation: they name a stored row by
// its id and carry no offsets into the shown text.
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
                                                QPointer<ReaderScreenSurfaces> self,
                                                QHash<int, QList<HighlightLocal>> *kept, int c)
{
    if (!session)
        co_return QVariantList();
    auto load = session->loadHighlights(c);
    const QList<HighlightLocal> rows = co_await load;
    // The rows are kept only while the surfaces exist, as `kept` points into them; the caller gets
    // its answer either way.
    if (self)
        kept->insert(c, rows);
    co_return highlightsForSurface(rows);
}

} // namespace

bool ReaderScreenSurfaces::clearSelection()
{
    if (!m_selectionScope || !m_selectionScope->hasSelection())
        return false;
    m_selectionScope->clearSelection();
    return true;
}

void ReaderScreenSurfaces::attachSelectionScope(QObject *scopeObject, QObject *surface)
{
    auto *scope = qobject_cast<ReaderSelectionScope *>(scopeObject);
    if (!scope)
        return;
    // Remembered for clearSelection; attaching another scope replaces it, so only the latest one
    // answers there.
    m_selectionScope = scope;
    // The surfaces are attached while the screen is being built, before it starts and makes the reader state:
    // each action asks for the session when it runs, never keeps the one of attaching time (there was none).
    QPointer<ReaderScreenSurfaces> self(this);
    const auto session = [self]() -> std::shared_ptr<ReaderScreenSession> {
        return self ? self->m_host.session() : nullptr;
    };
    // Filled in completely before setActions at the end, because the struct is moved into the
    // actions there. An entry left empty is not offered, so handlers are set only where their
    // action exists.
    ReaderSelectionHost host;
    // session() is called inside the handler, at each edit. Calling it out here would capture the
    // null session of attaching time, and every edit would then be dropped silently.
    host.addHighlight = [self, session](int c, int start, int end, QString color, std::optional<QString> note) {
        return addSelectionHighlight(session(), self, c, start, end, std::move(color), std::move(note));
    };
    host.updateHighlight = [session](qint64 id, std::optional<QString> color, std::optional<QString> note) {
        return updateSelectionHighlight(session(), id, std::move(color), std::move(note));
    };
    host.removeHighlight = [session](qint64 id) { return removeSelectionHighlight(session(), id); };
    QHash<int, QList<HighlightLocal>> *kept = &m_blockHighlights;
    host.loadHighlights = [session, self, kept](int c) { return loadSurfaceHighlights(session(), self, kept, c); };
    // Palette changes go to the application's reader settings, not to the session, so these
    // handlers need neither `self` nor a reader state.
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
        // Decided once, while attaching: an action installed later is not offered by this scope
        // until it is attached again.
        if (!hooks.hasAction(action))
            return {};
        // The returned handler outlives this call, so it copies the action's name and `self` and
        // fetches the hooks anew when it runs.
        return [action, self](const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}};
            if (self) {
                // The reader state is read when the action runs, so the count is the current one,
                // or 0 while no chapter shows. If the surfaces have gone, the action still runs,
                // with the text alone.
                const ReaderChapterState *s = self->m_host.state();
                context.insert(QStringLiteral("familyKey"), self->m_host.familyKey());
                context.insert(QStringLiteral("chapterCount"), s ? s->chapterCount : 0);
                context.insert(QStringLiteral("showingTranslation"), self->showingTranslation());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self->m_host.screen()));
            }
            ReaderScreenHooks::instance().runAction(action, context);
        };
    };
    host.translate = textEntry("selectionTranslate");
    host.speak = textEntry("selectionSpeak");
    host.search = textEntry("selectionSearch");
    // The pronunciation rules have their editor among the reader's sheets: the surface chooser opens it.
    host.editSpeechRule = [self](const QString &text) {
        // A selection often takes spaces along: " Lin " opens the editor with "Lin", and one of
        // blanks only opens nothing.
        const QString phrase = text.trimmed();
        if (self && !phrase.isEmpty())
            self->m_host.editSpeechRule(phrase);
    };
    host.editTermRule = textEntry("selectionTermRule");
    // The story companion: a question about the selection, and a note on a name (with the chapter it was read in).
    if (!hooks.askOffered || hooks.askOffered())
        host.ask = textEntry("selectionAsk");
    if (hooks.hasAction(QStringLiteral("selectionCharacterNote"))) {
        // Not made with textEntry, because this handler also receives the chapter of the
        // selection. That chapter can differ from the active one, as the continuous column holds
        // several.
        host.characterNote = [self](int chapterIdx, const QString &text) {
            QVariantMap context{{QStringLiteral("text"), text}, {QStringLiteral("chapterIdx"), chapterIdx}};
            if (self) {
                context.insert(QStringLiteral("familyKey"), self->m_host.familyKey());
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self->m_host.screen()));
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
                const ReaderChapterState *s = self->m_host.state();
                context.insert(QStringLiteral("familyKey"), self->m_host.familyKey());
                // −1 tells the action that no chapter is shown; 0 would name the first one.
                context.insert(QStringLiteral("chapterIdx"), s ? s->chapterIdx : -1);
                context.insert(QStringLiteral("controller"), QVariant::fromValue<QObject *>(self->m_host.screen()));
            }
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionLookUp"), context);
        };
    if (hooks.hasAction(QStringLiteral("selectionSpeedRead")))
        host.speedRead = [self](int c, int offset) {
            // Here the controller key is in the map in any case, with a null object once the
            // surfaces have gone, while the entries above leave it out.
            QObject *screen = self ? self->m_host.screen() : nullptr;
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionSpeedRead"),
                                                    {{QStringLiteral("chapterIdx"), c}, {QStringLiteral("offset"), offset},
                                                     {QStringLiteral("controller"), QVariant::fromValue<QObject *>(screen)}});
        };
    if (hooks.hasAction(QStringLiteral("selectionShare")))
        host.shareHighlight = [](const QVariantMap &row) {
            ReaderScreenHooks::instance().runAction(QStringLiteral("selectionShare"), row);
        };
    // The surface's type picks the set of actions. For an object that is neither a column nor a
    // paginated model, setActions is not called at all.
    if (auto *column = qobject_cast<ContinuousReaderColumn *>(surface)) {
        // The column's own read-from-here reaches the screen through the chooser's connection.
        scope->setActions(continuousSelectionActions(column, std::move(host)));
    } else if (auto *model = qobject_cast<PaginatedReaderModel *>(surface)) {
        // Must be set before `host` is moved on the last line of this branch; a handler added
        // afterwards would not reach the actions.
        host.readFromParagraph = [self](int c, int p) {
            if (self)
                self->m_host.readFromParagraph(c, p);
        };
        scope->setActions(paginatedSelectionActions(model, std::move(host)));
    }
}

void ReaderScreenSurfaces::continuousProgress(int chapterIdx, double fraction)
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    if (!session || !m_host.mounted())
        return;
    // The paragraphs scrolled away go with their pictures; their memory goes back once the scrolling stops.
    FreedMemory::releaseWhenQuiet();
    const ReaderChapterState *s = m_host.state();
    // Only the shown chapter moves the screen's progress, but each report is saved under its own
    // chapter. With 7 shown, a report of 1.0 for 6 is stored for 6 and leaves the displayed
    // progress alone.
    if (s && s->chapterIdx == chapterIdx)
        m_host.setProgress(fraction);
    session->saveProgress(chapterIdx, fraction);
}

void ReaderScreenSurfaces::continuousActiveChapter(int chapterIdx, const QString &title, const QString &rawContent,
                                                   bool fromCache)
{
    const std::shared_ptr<ReaderScreenSession> session = m_host.session();
    if (!session || !m_host.mounted() || showingTranslation())
        return;
    const ReaderChapterState *s = m_host.state();
    // A report for the chapter already active ends here, so its reader state is not replaced by
    // one built from the column's data.
    if (s && s->chapterIdx == chapterIdx)
        return;
    // Built from what the column already holds, without another read from storage. The text must
    // be the raw one, before the text rules, because highlight offsets count in the stored text.
    CachedChapter chapter;
    chapter.title = title;
    chapter.content = rawContent;
    chapter.fromCache = fromCache;
    // A chapter without kept rows gets an empty list, so whatever appends or shows a chapter has
    // to fill m_blockHighlights first.
    chapter.highlights = m_blockHighlights.value(chapterIdx);
    session->setActiveChapter(chapterIdx, chapter);
}

void ReaderScreenSurfaces::continuousBoundary(int)
{
    // The callback is optional and is tested before the call. The chapter index is not used: only
    // the crossing itself is passed on.
    if (m_host.mounted() && m_host.chapterBoundaryPassed)
        m_host.chapterBoundaryPassed();
}

void ReaderScreenSurfaces::continuousPrefetch(int chapterIdx)
{
    if (const std::shared_ptr<ReaderScreenSession> session = m_host.session(); session && m_host.mounted())
        session->prefetchFrom(chapterIdx);
}

// ---- the paginated reader's and the continuous reader's place ----

void ReaderScreenSurfaces::setProgress(double fraction)
{
    // This report names no chapter, unlike continuousProgress, so it counts for the one shown now;
    // without one it is dropped.
    const ReaderChapterState *s = m_host.state();
    if (!s)
        return;
    m_host.setProgress(fraction);
    m_host.session()->saveProgress(s->chapterIdx, fraction);
}

void ReaderScreenSurfaces::askPlace()
{
    if (auto *col = qobject_cast<ContinuousReaderColumn *>(m_column.data()))
        col->reportPlace();
}

std::optional<int> ReaderScreenSurfaces::pagedShownParagraph() const
{
    // None means that no paginated model is attached or that it was destroyed, which keeps it
    // apart from paragraph 0, the chapter's first.
    return m_pages ? std::optional<int>(m_pages->shownParagraph()) : std::nullopt;
}

void ReaderScreenSurfaces::setVisibleParagraph(int index)
{
    // The host answers false when the paragraph was already the top one. Stopping there keeps
    // repeated scroll reports from announcing the same place again and again.
    if (!m_host.setVisibleParagraph(index))
        return;
    if (const ReaderChapterState *shown = m_host.state()) {
        // A bilingual view shows two paragraphs for each source paragraph.
        const DisplayedTextPipeline::Result *displayed = m_host.displayed();
        // Without a shown text a default map is used. Listeners get the index after toMono, so a
        // place they keep counts in source paragraphs and does not depend on the view it was read
        // in.
        const ParagraphIndexMap map = displayed ? displayed->paragraphMap : ParagraphIndexMap();
        emit ReaderScreenHooks::instance().readingPlaceChanged(m_host.familyKey(), shown->chapterIdx, map.toMono(index));
    }
}
