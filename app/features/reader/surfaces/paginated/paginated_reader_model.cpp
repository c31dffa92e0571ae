/*
 * Holds one chapter's pages and the reader's place in them, and lays the chapter out again when
 * its text, size or typography changes. Such changes lead to scheduleLayout(), which folds a burst
 * of them into one run of the coroutine runLayout(). That run installs its pages only if size and
 * epoch still match, then picks the sheet to show. Page 0 is an empty title page, so content pages
 * count from 1. Moves within laid-out pages go through setCurrentSheet(), which also updates
 * progress and speech follow. Turns asked for while pages are missing wait in m_heldTurns.
 */
#include "features/reader/surfaces/paginated/paginated_reader_model.h"

#include "core/platform/freed_memory.h"
#include "features/reader/domain/reader_prefs.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/surfaces/input/page_input.h"
#include "features/reader/surfaces/settings/surface_settings.h"
#include "shared/layout/breakpoints.h"
#include "shared/utils/text_utils.h"

#include <QLoggingCategory>
#include <QTimer>
#include <cmath>

Q_LOGGING_CATEGORY(lcPaginated, "velmora.reader.paginated")

PaginatedReaderModel::PaginatedReaderModel(QObject *parent) : QObject(parent)
{
    // Emitting typographyChanged is all a setter has to do for a new layout: this connection keeps
    // the place, drops the pages and schedules the run.
    connect(this, &PaginatedReaderModel::typographyChanged, this, [this] { layoutInputsChanged(false); });
    connect(this, &PaginatedReaderModel::pagesChanged, this, [this] { m_pagesView.reset(); });
}

void PaginatedReaderModel::applyPrefs(const ReaderPrefs &prefs)
{
    const SurfaceSettings s = surfaceSettingsFor(prefs);
    bool relayout = false;
    // Notes that a field the layout depends on has changed, so that many changed fields end in a
    // single typographyChanged.
    auto set = [&relayout](auto &field, const auto &value) {
        if (field != value) {
            field = value;
            relayout = true;
        }
    };
    set(m_family, s.fontFamily);
    // Kept apart from the shown size: while a preview of 24 is up, a new setting of 20 is stored
    // here and m_fontSize stays 24.
    m_settingFontSize = s.fontSize;
    set(m_fontSize, m_previewFontSize > 0 ? m_previewFontSize : s.fontSize);
    set(m_lineHeight, s.lineHeight);
    set(m_italicQuotes, s.italicQuotes);
    set(m_align, s.textAlign);
    set(m_paragraphSpacing, s.paragraphSpacing);
    set(m_pairSpacing, s.pairSpacing);
    set(m_translationScale, s.translationScale);
    set(m_margin, s.sidePadding);
    set(m_marginKey, s.margin);
    set(m_paragraphIndent, s.paragraphIndent);
    set(m_spreadMode, s.spreadMode);
    set(m_showHeader, s.showPageHeader);
    set(m_showNumber, s.showPageNumber);
    // A change of colours alone is announced by its own signal and starts no new layout.
    if (s.textColor != m_textColor || s.paperColor != m_paperColor || s.accentColor != m_accentColor
        || s.translationColor != m_translationColor) {
        m_textColor = s.textColor;
        m_translationColor = s.translationColor;
        m_paperColor = s.paperColor;
        m_accentColor = s.accentColor;
        emit colorsChanged();
    }
    // Plain assignments without a signal or a layout; for a change made through setPrefsMap(),
    // prefsChanged announces them.
    m_turnStyle = s.turnStyle;
    m_eink = s.eink;
    m_gutterStyle = s.gutterStyle;
    m_dividerColor = s.dividerColor;
    m_tapZoneMode = s.tapZoneMode;
    m_toolbarTapCount = s.toolbarTapCount;
    m_twoFingerGestures = s.twoFingerGestures;
    m_swipeChapterNav = s.swipeChapterNav;
    m_dimInactive = s.dimInactiveText;
    if (relayout)
        emit typographyChanged();
}

void PaginatedReaderModel::setPrefsMap(const QVariantMap &map)
{
    if (map == m_prefsMap)
        return;
    m_prefsMap = map;
    applyPrefs(readerPrefsFromMap(map));
    emit prefsChanged();
}

// runLayout() and lookUpNextChapterTitle() may still be suspended when the model goes. They hold
// their own share of this flag and return without touching a member once it is false.
PaginatedReaderModel::~PaginatedReaderModel()
{
    *m_alive = false;
    discardPageRegistries();
}

void PaginatedReaderModel::setContent(const QString &c)
{
    if (c == m_content)
        return;
    // The same chapter with its lines changed (a term rule added, switched or removed): the text at the top of
    // the sheet stays there, as across a font change, carried to where it stands in the new text.
    if (!m_content.isEmpty() && !c.isEmpty()) {
        // An anchor still waiting from an earlier change is carried on rather than read again,
        // since that change has emptied the pages it would be read from.
        if (!m_anchorOffset)
            m_anchorOffset = pageAnchor();
        if (m_anchorOffset)
            m_anchorOffset = carriedOffset(m_content, c, *m_anchorOffset);
    }
    // Replaced only now, because carriedOffset() needs the old text beside the new one.
    m_content = c;
    // Dropped before the signals go out: a listener that asks for speechMarks() reads the
    // paragraphs through this cache.
    m_slices.reset();
    emit chapterChanged();
    emit speechMarksChanged();
    layoutInputsChanged(true);
}

void PaginatedReaderModel::setChapterIdx(int idx)
{
    if (idx == m_chapterIdx)
        return;
    // The chapter a turn moved to: the turns after it are made once its pages are in. Any other chapter (a
    // jump elsewhere meanwhile) leaves them nothing to stand on.
    if (m_chapterMove)
        setTurnState(std::nullopt, *m_chapterMove == idx ? m_heldTurns : QList<bool>{});
    m_chapterIdx = idx;
    m_placeOffset = -1;
    m_detached = false;
    m_pendingPercent.reset();
    // A new chapter starts afresh: no anchor, no interim pages, the title sheet.
    discardPageRegistries();
    m_anchorOffset.reset();
    m_pinchAnchor.reset();
    m_interimPages.clear();
    m_positioned = false;
    m_pages.clear();
    m_layoutSize = {};
    // A run still under way for the chapter left behind may well have the right size; the raised
    // epoch is what makes it drop its pages.
    ++m_epoch;
    // Set directly, not through setCurrentSheet(), so no progress is reported for a chapter whose
    // pages are not in yet.
    m_currentSheet = 0;
    m_progress = 0;
    emit chapterChanged();
    emit pagesChanged();
    emit currentSheetChanged();
    scheduleLayout();
    // Nothing waits for the task: a QCoro coroutine starts at once and runs on after its handle is
    // dropped.
    auto lookUp = lookUpNextChapterTitle();
    Q_UNUSED(lookUp);
}

void PaginatedReaderModel::setChapterCount(int count)
{
    if (count == m_chapterCount)
        return;
    // Compared before and after, so a count that changes without altering whether there is a next
    // chapter starts no new look-up.
    const bool hadNext = hasNextChapter();
    m_chapterCount = count;
    emit chapterChanged();
    if (hadNext != hasNextChapter()) {
        auto lookUp = lookUpNextChapterTitle();
        Q_UNUSED(lookUp);
    }
}

void PaginatedReaderModel::setNextTitle(const QString &title)
{
    if (title == m_nextTitle)
        return;
    m_nextTitle = title;
    emit nextTitleChanged();
}

void PaginatedReaderModel::setChapterTitleLookup(ChapterTitleLookup lookup)
{
    m_titleLookup = std::move(lookup);
    auto lookUp = lookUpNextChapterTitle();
    Q_UNUSED(lookUp);
}

QCoro::Task<> PaginatedReaderModel::lookUpNextChapterTitle()
{
    if (!m_titleLookup)
        co_return;
    // Blanked first, so the title of another chapter does not stay up while the look-up runs or
    // after it fails.
    setNextTitle(QString());
    if (!hasNextChapter())
        co_return;
    const int asked = m_chapterIdx + 1;
    // A copy in the coroutine's own frame, because the model may be gone after co_await. It has to
    // be tested before any member is read.
    std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> title;
    try {
        auto task = m_titleLookup(asked);
        title = co_await task;
    } catch (const std::exception &e) {
        qCWarning(lcPaginated) << "chapter title look-up failed:" << e.what();
        co_return;
    }
    // An answer for a chapter the reader has moved away from is dropped.
    if (!*alive || m_chapterIdx + 1 != asked)
        co_return;
    setNextTitle(title.value_or(QString()));
}

void PaginatedReaderModel::setFontFamily(const QString &f)
{
    if (f != m_family) {
        m_family = f;
        emit typographyChanged();
    }
}

void PaginatedReaderModel::setFontSize(double s)
{
    m_settingFontSize = s;
    // A preview hides the setting: with a preview of 24, going from 18 to 20 lays nothing out, and
    // setPreviewFontSize(0) then brings in the 20.
    const double shown = m_previewFontSize > 0 ? m_previewFontSize : s;
    if (shown != m_fontSize) {
        m_fontSize = shown;
        emit typographyChanged();
    }
}

void PaginatedReaderModel::setPreviewFontSize(double s)
{
    m_previewFontSize = s > 0 ? s : 0;
    const double shown = m_previewFontSize > 0 ? m_previewFontSize : m_settingFontSize;
    if (shown != m_fontSize) {
        m_fontSize = shown;
        emit typographyChanged();
    }
}

void PaginatedReaderModel::setPinchAnchor(int sliceStart)
{
    if (!m_twoFingerGestures)
        return;
    // A negative start means that no paragraph was under the fingers; the first paragraph of the
    // shown sheet stands in, and on the title sheet there is none. The next change of typography
    // or content uses up or drops the anchor.
    m_pinchAnchor = sliceStart >= 0 ? std::optional<int>(sliceStart) : pageAnchor();
}

void PaginatedReaderModel::setLineHeight(double h)
{
    if (h != m_lineHeight) {
        m_lineHeight = h;
        emit typographyChanged();
    }
}

void PaginatedReaderModel::setViewSize(QSizeF size)
{
    if (size == m_viewSize)
        return;
    // Unlike a change of typography, a resize leaves the pages and the epoch alone: the old pages
    // stay up until the new ones land, and going back to the former size before the timer fires
    // needs no run.
    m_viewSize = size;
    emit viewSizeChanged();
    scheduleLayout();
}

// Finds the start offset that stands for the reader's place. Translation lines are passed over, so
// a sheet that opens between a source line and its translation is anchored at the next source
// line. The title sheet, a sheet of translation lines only, and missing pages give no anchor.
std::optional<int> PaginatedReaderModel::pageAnchor() const
{
    if (m_pages.isEmpty() || m_currentSheet <= 0)
        return std::nullopt;
    const int first = firstPageOfSheet(m_currentSheet, m_columns);
    for (int p = first; p < first + m_columns && p < m_pages.size(); ++p)
        for (const ParagraphSlice &s : m_pages.at(p))
            if (!s.isTranslationLine)
                return s.start;
    return std::nullopt;
}

int PaginatedReaderModel::shownParagraph() const
{
    // Paragraph 0 is also the answer on the title sheet and while no layout is in.
    const std::optional<int> anchor = laidOut() ? pageAnchor() : std::nullopt;
    return anchor ? paragraphAt(*anchor).value_or(0) : 0;
}

// After a content edit an anchor already carried into the new text is left as it is, since the old
// pages hold offsets of the old text. A change of typography reads the anchor anew from the shown
// sheet, and keeps the former one when there are no pages to read.
void PaginatedReaderModel::layoutInputsChanged(bool contentEdit)
{
    // Keep the place: the paragraph under a two-finger gesture, else the first paragraph of the shown sheet,
    // heads the view after the new layout.
    if (!contentEdit && m_pinchAnchor)
        m_anchorOffset = m_pinchAnchor;
    else if (!contentEdit || m_anchorOffset == std::nullopt)
        m_anchorOffset = pageAnchor() ? pageAnchor() : m_anchorOffset;
    m_pinchAnchor.reset();
    // A second change before the first layout lands finds m_pages empty and must leave the last
    // complete pages on view.
    if (!m_pages.isEmpty()) {
        m_interimPages = m_pages;
        m_interimSize = m_layoutSize;
    }
    // After an edit without an anchor, a reader already placed, say on the title sheet, counts as
    // placed still, so runLayout() does not send them to the saved percentage.
    m_positioned = contentEdit ? !m_anchorOffset.has_value() && m_positioned : false;
    m_pages.clear();
    // No pagesChanged goes out here, so the cached view list has to be dropped by hand.
    m_pagesView.reset();
    m_layoutSize = {};
    ++m_epoch;
    scheduleLayout();
}

// The zero timer fires after the current event is done, so a family, a margin and a size set in
// one go share one run. With an empty view nothing is scheduled; setViewSize() asks again once
// there is a size.
void PaginatedReaderModel::scheduleLayout()
{
    if (m_scheduled || m_viewSize.isEmpty())
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        // Tested again because the view may have changed since the timer was set; pages that
        // already fit it need no run.
        if (m_viewSize.isEmpty() || (m_layoutSize == m_viewSize && !m_pages.isEmpty()))
            return;
        // Epoch and size together name a layout. The same pair already being worked on is not
        // started twice; a new pair starts its own run and the older one stops through
        // stillWanted.
        const std::pair<int, QSizeF> key{m_epoch, m_viewSize};
        if (m_inFlight == key)
            return;
        m_inFlight = key;
        auto task = runLayout(m_viewSize, m_epoch);
        Q_UNUSED(task);
    });
}

// Splits the view into columns and takes the insets, header and page number off each. The results
// are kept at 1 or more, so a tiny view never gives pagination a zero or negative size.
void PaginatedReaderModel::computeGeometry(QSizeF size, int *columns, double *textWidth, double *pageHeight,
                                           QMarginsF *pad) const
{
    *columns = readerSpreadColumns(size, m_spreadMode);
    const double columnWidth = size.width() / *columns;
    const ReaderPadding padding = ReaderTheme::paddingFor(m_marginKey, columnWidth);
    QMarginsF insets(padding.left, padding.top, padding.right, padding.bottom);
    // In a spread 1200 wide each column has 600. With a padding of 40 on both sides, left becomes
    // 56 + 28 = 84 and right 56 + 8 = 64, which leaves 452 for the text.
    if (*columns > 1) {
        insets.setLeft(std::max(insets.left(), 56.0) + 28);
        insets.setRight(std::max(insets.right(), 56.0) + 8);
    }
    if (!m_showNumber)
        insets.setBottom(std::max(insets.bottom(), 8.0));
    if (!m_showHeader)
        insets.setTop(std::max(insets.top(), 8.0));
    // Raises the bottom inset where needed but never lowers it: an m_bottomInset of 34 turns 24
    // into 42 and leaves 60 as it is.
    if (m_bottomInset > 0)
        insets.setBottom(std::max(insets.bottom(), m_bottomInset + 8));
    *pad = insets;
    *textWidth = std::max(1.0, columnWidth - insets.left() - insets.right());
    *pageHeight = std::max(1.0, size.height() - insets.top() - insets.bottom() - (m_showHeader ? 36 : 0)
                                    - (m_showNumber ? 20 : 0));
}

QCoro::Task<> PaginatedReaderModel::runLayout(QSizeF size, int epoch)
{
    // Numbers the runs in the order they start, so a slow early run cannot replace the pages of a
    // later one that has already landed.
    const int g = ++m_generation;
    ++m_runsStarted;
    const std::optional<int> anchor = m_anchorOffset;
    int columns = 1;
    double textWidth = 1, pageHeight = 1;
    QMarginsF pad;
    computeGeometry(size, &columns, &textWidth, &pageHeight, &pad);

    // Pagination works on this copy of the inputs, so setters called while the run is suspended
    // cannot mix old and new values in one layout.
    PaginationInput in;
    in.slices = sliceParagraphs(m_content);
    in.textWidth = textWidth;
    in.pageHeight = pageHeight;
    in.paragraphSpacing = m_paragraphSpacing;
    in.pairSpacing = m_pairSpacing;
    // The indent grows with the type: a font size of 20 gives 30.
    in.indent = m_paragraphIndent ? m_fontSize * 1.5 : 0;
    const Qt::LayoutDirection direction = paragraphDirection(m_content, Qt::LeftToRight);
    in.styles = pageStylesFor(m_family, m_fontSize, m_lineHeight, m_italicQuotes, m_textColor,
                              readerTextAlignFromKey(m_align), direction, m_translationScale, m_translationColor);
    // A run for a size or typography the view no longer has stops at its next yield.
    std::weak_ptr<bool> alive = m_alive;
    // May be called when the model is already gone, so the flag is tested before anything is read
    // through this.
    in.stillWanted = [this, alive, size, epoch] {
        const auto a = alive.lock();
        return a && *a && m_viewSize == size && m_epoch == epoch;
    };
    // Keeps the flag itself alive across co_await, so that testing it afterwards is valid even
    // when the model has been destroyed meanwhile.
    std::shared_ptr<bool> keep = m_alive;
    auto task = paginateSlicesWithAds(std::move(in));
    const PaginationLayout layout = co_await task;
    if (!*keep)
        co_return;
    // Done before the checks below, so that a run about to be dropped does not block a later
    // request for the same pair. The pair of a newer run is left standing.
    if (m_inFlight && m_inFlight->first == epoch && m_inFlight->second == size)
        m_inFlight.reset();
    // A run that came back empty or was overtaken changes neither the pages nor the anchor.
    if (layout.pages.isEmpty() || g < m_appliedGeneration || m_viewSize != size || m_epoch != epoch)
        co_return;

    m_appliedGeneration = g;
    // Pages of another size still standing (a resize keeps them until this run lands), or kept as the interim
    // of a repagination that another size overtook: the reader stays at the same share of the chapter.
    const bool otherSize = (m_pages.size() > 1 && m_layoutSize != size)
                           || (m_pages.isEmpty() && !m_interimPages.isEmpty() && m_interimSize != size);
    // Zero progress means the title sheet, which is no share of the text to resume.
    const std::optional<double> resume = otherSize && m_progress > 0 ? std::optional<double>(m_progress) : std::nullopt;
    m_pages = QList<ReaderPage>{ReaderPage{}} + layout.pages;
    m_interimPages.clear();
    m_layoutSize = size;
    m_columns = columns;
    m_textWidth = textWidth;
    m_pageHeight = pageHeight;
    m_pad = pad;
    m_layoutRtl = direction == Qt::RightToLeft;
    const int contentPages = int(layout.pages.size());
    int sheet = 0;
    std::optional<int> shownOffset;
    // Speech follow takes the place of every start position but a place asked for (an opened highlight, a
    // contents entry) while it runs attached; paused speech leaves the reader where the layout puts it. The
    // kept anchor then stays for the next layout.
    const std::optional<int> spoken = m_speech && m_speech->active() && !m_speech->paused() && !m_detached
        ? spokenSheet()
        : std::nullopt;
    if (m_pendingOffset && m_pendingOffset->first == m_chapterIdx && contentPages > 0) {
        // A jump to a place in this chapter wins over speech, the kept anchor and the saved position.
        m_positioned = true;
        shownOffset = m_pendingOffset->second;
        m_pendingOffset.reset();
        m_anchorOffset.reset();
        // An offset of −1 asks for the title sheet.
        sheet = *shownOffset < 0 ? 0 : sheetOfPage(firstPageEndingAfter(*shownOffset));
    } else if (spoken) {
        m_positioned = true;
        sheet = *spoken;
        // Marks the setCurrentSheet() call below as speech follow's own move, not the reader's.
        m_speechTarget = sheet;
    } else if (anchor && contentPages > 0) {
        m_positioned = true;
        sheet = sheetOfPage(firstPageEndingAfter(*anchor));
        m_anchorOffset.reset();
    } else if (resume && contentPages > 0) {
        m_positioned = true;
        // The share is kept, not the page number: page 50 of 100 is a progress of 0.5, which
        // becomes page 70 when the new size gives 140. The clamp keeps a tiny share off the title
        // page.
        sheet = sheetOfPage(std::clamp(int(std::lround(*resume * contentPages)), 1, contentPages));
    } else if (!m_positioned && m_savedPercent > 0 && contentPages > 0) {
        m_positioned = true;
        sheet = sheetOfPage(std::clamp(int(std::lround(m_savedPercent * contentPages)), 1, contentPages));
    } else {
        m_positioned = true;
    }
    // Comes after the whole chain, so a percentage asked for during the layout replaces whichever
    // sheet was picked above.
    if (m_pendingPercent) {
        sheet = sheetAtPercent(*m_pendingPercent);
        m_pendingPercent.reset();
    }
    discardPageRegistries(); // the pages they were kept for are gone
    emit pagesChanged();
    // No valid sheet has this number, so setCurrentSheet() cannot return early when the new sheet
    // happens to have the old one's number. pagesChanged goes out first, so the view has the pages
    // before it hears of the sheet.
    m_currentSheet = -1;
    setCurrentSheet(sheet);
    if (shownOffset)
        emit offsetShown(*shownOffset);
    // Turns that waited for these pages, once the view has them.
    if (!m_heldTurns.isEmpty())
        QTimer::singleShot(0, this, [this] { releaseHeldTurns(); });
}

// ---- turns ----

bool PaginatedReaderModel::holdTurn(bool forward)
{
    if (m_releasing) {
        // The first held turn, given back: it waits again (in front) when the turn before it left the chapter.
        if (canTurnNow())
            return false;
        m_heldTurns.prepend(forward);
        return true;
    }
    // A new turn lines up behind those already waiting even if it could be made now, which keeps
    // the turns in the order they were asked for.
    if (canTurnNow() && m_heldTurns.isEmpty())
        return false;
    // Built on a copy, so setTurnState() still finds the old queue when it compares turnsWaiting()
    // before and after.
    QList<bool> held = m_heldTurns;
    held.append(forward);
    setTurnState(m_chapterMove, std::move(held));
    return true;
}

// Tells whether the turn may leave the chapter now, and notes the chapter it leads to. In a book
// of 12, a forward turn from index 11 has target 12: no move is recorded, yet the answer is true.
bool PaginatedReaderModel::leavingChapter(bool forward)
{
    if (!canTurnNow())
        return false;
    const int target = m_chapterIdx + (forward ? 1 : -1);
    if (target >= 0 && target < m_chapterCount)
        setTurnState(target, m_heldTurns);
    return true;
}

void PaginatedReaderModel::cancelChapterMove()
{
    // The held turns go too, since they were to follow this move.
    if (m_chapterMove)
        setTurnState(std::nullopt, {});
}

void PaginatedReaderModel::releaseHeldTurns()
{
    // Made one after the other, each from where the one before left the reader; a turn that leaves the chapter
    // holds the rest until the next chapter is laid out.
    while (!m_heldTurns.isEmpty() && canTurnNow()) {
        // Taken off the queue before the signal, so that holdTurn(), called while m_releasing is
        // set, can put it back in front without doubling it. It does so only when no turn can be
        // made, which also ends this loop.
        const bool forward = m_heldTurns.takeFirst();
        m_releasing = true;
        emit heldTurnReleased(forward);
        m_releasing = false;
    }
    emit turnsWaitingChanged();
}

// Changes the move and the queue together before it signals, so a listener never sees one without
// the other.
void PaginatedReaderModel::setTurnState(std::optional<int> chapterMove, QList<bool> held)
{
    const bool waited = turnsWaiting();
    m_chapterMove = chapterMove;
    m_heldTurns = std::move(held);
    if (waited != turnsWaiting())
        emit turnsWaitingChanged();
}

// An end offset lies just past its page's text: with pages that end at 480 and 960, offset 479 is
// on page 1 and offset 480 on page 2. The search skips the title page. An offset past the text
// gives the last page, and without pages the result is −1.
int PaginatedReaderModel::firstPageEndingAfter(int offset) const
{
    for (int p = 1; p < m_pages.size(); ++p)
        if (!m_pages.at(p).isEmpty() && m_pages.at(p).last().end > offset)
            return p;
    return int(m_pages.size()) - 1;
}

int PaginatedReaderModel::sheetOfPage(int page) const
{
    return ::sheetOfPage(page, m_columns);
}

int PaginatedReaderModel::sheetCount() const
{
    return ::sheetCount(int(m_pages.size()), m_columns);
}

void PaginatedReaderModel::setCurrentSheet(int sheet)
{
    // Without pages the upper bound is 0, so any request lands on sheet 0.
    sheet = std::clamp(sheet, 0, std::max(0, sheetCount() - 1));
    if (sheet == m_currentSheet)
        return;
    m_currentSheet = sheet;
    if (laidOut())
        m_placeOffset = pageAnchor().value_or(-1);
    // The sheets the turn left go with their pages' pictures; their memory goes back once the turning stops.
    FreedMemory::releaseWhenQuiet();
    // A turn onto the sheet speech asked for is speech follow's own; any other turn is the reader's.
    const bool bySpeech = m_speechTarget && *m_speechTarget == sheet;
    // Cleared with the turn, whichever sheet it went to, so the mark cannot pass a later turn of
    // the reader's off as speech follow's.
    m_speechTarget.reset();
    updateSpeechVisibility(sheet, !bySpeech);
    const int pages = int(m_pages.size());
    // Progress runs to the last page of the sheet, not its first. With two columns, 11 pages and a
    // sheet that starts at page 9, last is 10 and 10 / 10 reports the chapter as finished. The min
    // covers a spread whose second column is empty.
    const int last = sheet == 0 ? 0 : std::min(firstPageOfSheet(sheet, m_columns) + m_columns - 1, pages - 1);
    const int denominator = pages - 1;
    m_progress = denominator > 0 ? std::clamp(double(last) / denominator, 0.0, 1.0) : 0;
    emit currentSheetChanged();
    emit progressReported(m_progress);
}

// Only a fraction of 0 or less gives the title sheet: 0.001 of 200 pages rounds to 0 and is raised
// to page 1.
int PaginatedReaderModel::sheetAtPercent(double fraction) const
{
    const int contentPages = int(m_pages.size()) - 1;
    int page = 0;
    if (fraction > 0 && contentPages > 0)
        page = std::clamp(int(std::lround(fraction * contentPages)), 1, contentPages);
    return sheetOfPage(page);
}

void PaginatedReaderModel::jumpToPercent(double fraction)
{
    // Asked while the chapter is being laid out: the jump is made once its pages are in.
    if (!laidOut()) {
        m_pendingPercent = fraction;
        return;
    }
    m_pendingPercent.reset();
    setCurrentSheet(sheetAtPercent(fraction));
}

void PaginatedReaderModel::showOffset(int chapterIdx, int offset)
{
    offset = offset < 0 ? -1 : std::min(offset, int(m_content.size()));
    if (chapterIdx == m_chapterIdx && laidOut()) {
        m_pendingOffset.reset();
        setCurrentSheet(offset < 0 ? 0 : sheetOfPage(firstPageEndingAfter(offset)));
        emit offsetShown(offset);
        return;
    }
    // Stored with its chapter, so runLayout() uses it only when that chapter is the current one. A
    // later request that also has to wait replaces it.
    m_pendingOffset = std::pair{chapterIdx, offset};
}

static QVariantMap sliceToMap(const ParagraphSlice &s, int ordinal)
{
    return {{QStringLiteral("text"), s.text},
            {QStringLiteral("ordinal"), ordinal},
            {QStringLiteral("start"), s.start},
            {QStringLiteral("end"), s.end},
            {QStringLiteral("translation"), s.isTranslationLine},
            {QStringLiteral("continued"), s.continued},
            {QStringLiteral("imageRef"), s.imageRef.value_or(QString())},
            {QStringLiteral("imageUrl"), s.imageUrl.value_or(QString())}};
}

QVariantList PaginatedReaderModel::pagesForView() const
{
    if (m_pagesView)
        return *m_pagesView;
    QVariantList out;
    const QList<ReaderPage> &pages = m_pages.isEmpty() ? m_interimPages : m_pages;
    // Each slice's source paragraph, found by where it starts (the interim pages may not begin the chapter).
    QList<int> sourceStarts;
    for (const ParagraphSlice &p : sliceParagraphs(m_content))
        if (!p.isTranslationLine)
            sourceStarts.append(p.start);
    const auto ordinalOf = [&sourceStarts](const ParagraphSlice &s) {
        if (s.isTranslationLine)
            return -1;
        // A slice carried over from the page before starts inside its paragraph. With paragraphs
        // at 0, 120 and 300, a slice at 200 finds 300 as the first later start, position 2, and so
        // belongs to paragraph 1.
        return int(std::upper_bound(sourceStarts.cbegin(), sourceStarts.cend(), s.start) - sourceStarts.cbegin()) - 1;
    };
    for (const ReaderPage &page : pages) {
        QVariantList slices;
        for (const ParagraphSlice &s : page)
            slices.append(sliceToMap(s, ordinalOf(s)));
        // Wrapped in a QVariant because appending the bare list would add its slices one by one
        // and lose the page boundary.
        out.append(QVariant(slices));
    }
    m_pagesView = out;
    return out;
}

QVariantList PaginatedReaderModel::sheetPages(int sheet) const
{
    QVariantList out;
    if (sheet <= 0)
        return {0};
    const int first = firstPageOfSheet(sheet, m_columns);
    // A column beyond the last page is given as −1, so the result has an entry for each column:
    // with 10 pages, a two-column sheet from page 9 gives 9 and −1.
    for (int i = 0; i < m_columns; ++i)
        out.append(first + i < m_pages.size() ? first + i : -1);
    return out;
}

// ---- selections kept per page ----

ReaderSelectionRegistry *PaginatedReaderModel::pageRegistry(int page)
{
    // Made on first request. The model is its parent and owns it until discardPageRegistries()
    // deletes it.
    auto it = m_pageRegistries.find(page);
    if (it == m_pageRegistries.end())
        it = m_pageRegistries.emplace(page, new ReaderSelectionRegistry(this)).first;
    return it->second;
}

// Runs for each new chapter and each layout that lands, because the keys are page numbers and mean
// other text afterwards. Pointers got from pageRegistry() must not be used past this call.
void PaginatedReaderModel::discardPageRegistries()
{
    for (auto &[page, registry] : m_pageRegistries)
        delete registry; // its listeners go with it
    m_pageRegistries.clear();
}

void PaginatedReaderModel::keepSelection(int sheet, ReaderSelectionRegistry *live)
{
    if (!live || sheet <= 0)
        return;
    for (const QVariant &p : sheetPages(sheet)) {
        const int page = p.toInt();
        // Leaves out the title page and the −1 of an empty column.
        if (page <= 0 || page >= m_pages.size())
            continue;
        ReaderSelectionRegistry *kept = pageRegistry(page);
        // Emptied first, so a selection the reader has since given up does not come back with the
        // page.
        kept->clear();
        // The live registry covers the whole sheet; an entry goes to the page that has a slice
        // with the same start.
        for (const ReaderSelectionEntry &e : live->entries())
            if (std::any_of(m_pages[page].begin(), m_pages[page].end(),
                            [&](const ParagraphSlice &s) { return e.chapterIdx == m_chapterIdx && s.start == e.slice.start; }))
                kept->update(e);
    }
}

void PaginatedReaderModel::restoreSelection(int sheet, ReaderSelectionRegistry *live)
{
    if (!live || sheet <= 0)
        return;
    for (const QVariant &p : sheetPages(sheet)) {
        // Looked up without pageRegistry(), which would create an empty registry for a page that
        // never had a selection.
        const auto it = m_pageRegistries.find(p.toInt());
        if (it == m_pageRegistries.end())
            continue;
        for (const ReaderSelectionEntry &e : it->second->entries())
            live->update(e);
    }
}

// ---- speech follow ----

void PaginatedReaderModel::setSpeech(SpeechPosition *speech)
{
    if (speech == m_speech)
        return;
    // The handler connected below reads m_speech, not its sender, so the former source has to fall
    // silent before the switch.
    if (m_speech)
        disconnect(m_speech, nullptr, this, nullptr);
    m_speech = speech;
    if (m_speech) {
        // Noted now, so that a recentering from before the connection is not taken for a new one.
        m_lastRecenter = m_speech->recenterSerial();
        connect(m_speech, &SpeechPosition::changed, this, [this] {
            // A new serial attaches the view to speech again, and the follow-up below may then
            // turn to the spoken sheet.
            if (m_speech->recenterSerial() != m_lastRecenter) {
                m_lastRecenter = m_speech->recenterSerial();
                m_detached = false;
            }
            emit speechMarksChanged();
            // After the frame in which the change was noticed.
            QTimer::singleShot(0, this, [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (!alive.expired())
                    followSpokenPage();
            });
        });
    }
    emit speechChanged();
    emit speechMarksChanged();
}

// Split on first use and then kept. The reference holds until setContent() drops the cache.
const QList<ParagraphSlice> &PaginatedReaderModel::slices() const
{
    if (!m_slices)
        m_slices = sliceParagraphs(m_content);
    return *m_slices;
}

std::optional<std::pair<int, int>> PaginatedReaderModel::spokenRange() const
{
    if (!m_speech || !m_speech->active() || m_speech->chapterIdx() != m_chapterIdx)
        return std::nullopt;
    // Counts within slices(), where translation lines have places of their own.
    const int p = m_speech->paragraphIdx();
    if (p < 0 || p >= slices().size())
        return std::nullopt;
    // Speech reads a bilingual pair as one paragraph: the translation line under the spoken line is spoken too.
    const bool pair = p + 1 < slices().size() && slices().at(p + 1).isTranslationLine && !slices().at(p).isTranslationLine;
    // A source line at 100 to 140 with its translation at 141 to 180 gives the range 100 to 180.
    return std::pair{slices().at(p).start, slices().at(pair ? p + 1 : p).end};
}

QVariantMap PaginatedReaderModel::speechMarks() const
{
    const std::optional<std::pair<int, int>> range = spokenRange();
    const bool active = m_speech && m_speech->active();
    // With speech in another chapter there is no range, so the marks are −1 although active stays
    // true.
    const int word = range ? m_speech->wordStart() : -1;
    const int wordEnd = range ? m_speech->wordEnd() : -1;
    return {{QStringLiteral("active"), active},
            {QStringLiteral("start"), range ? range->first : -1},
            {QStringLiteral("end"), range ? range->second : -1},
            {QStringLiteral("wordStart"), word},
            {QStringLiteral("wordEnd"), wordEnd}};
}

std::optional<int> PaginatedReaderModel::spokenSheet() const
{
    if (m_pages.size() < 2)
        return std::nullopt;
    const std::optional<std::pair<int, int>> range = spokenRange();
    if (!range)
        return std::nullopt;
    const int word = m_speech->wordStart();
    // A paragraph may run over several sheets, so the word decides when it lies in the range: for
    // 100 to 180, word 150 is looked up as 150, while −1 falls back to 100.
    const int offset = word >= range->first && word < range->second ? word : range->first;
    return sheetOfPage(firstPageEndingAfter(offset));
}

// Does not turn the sheet itself but asks for the turn by signal. While the reader has turned away
// from speech, it only refreshes the pill that points to the spoken sheet.
void PaginatedReaderModel::followSpokenPage()
{
    if (!m_speech || !m_speech->active()) {
        m_detached = false;
        updateSpeechVisibility(m_currentSheet, false);
        return;
    }
    if (m_pages.isEmpty())
        return;
    if (m_detached) {
        updateSpeechVisibility(m_currentSheet, false);
        return;
    }
    const std::optional<int> target = spokenSheet();
    if (!target || *target == m_currentSheet)
        return;
    // Set before the signal, because a handler may turn the sheet at once and setCurrentSheet()
    // has to find the target by then.
    m_speechTarget = *target;
    emit speechTurnRequested(*target);
}

// Keeps m_detached and the pill in step. A reader's turn away from the spoken sheet detaches, and
// reaching that sheet by any turn attaches again. When speech itself moves on, userDriven is false
// and m_detached stays as it was.
void PaginatedReaderModel::updateSpeechVisibility(int shownSheet, bool userDriven)
{
    int direction = 0;
    if (!m_speech || !m_speech->active()) {
        m_detached = false;
    } else {
        const std::optional<int> target = spokenSheet();
        // 1 means the spoken sheet lies ahead and −1 behind: sheet 3 on view with speech on sheet
        // 5 gives 1. A spoken place that cannot be found counts as 0.
        direction = !target || *target == shownSheet ? 0 : (shownSheet < *target ? 1 : -1);
        if (direction == 0)
            m_detached = false;
        else if (userDriven)
            m_detached = true;
    }
    const int pill = m_detached ? direction : 0;
    if (pill != m_pillDirection) {
        m_pillDirection = pill;
        emit spokenPillChanged();
    }
}

void PaginatedReaderModel::jumpToSpoken()
{
    if (!m_speech || !m_speech->active())
        return;
    // Must be cleared first, or followSpokenPage() would stop at its detached branch and ask for
    // no turn.
    m_detached = false;
    updateSpeechVisibility(m_currentSheet, false);
    followSpokenPage();
}

// Answers true only when reading was sent to another paragraph. A tap on the paragraph being
// spoken, or on none, gives false and stays free for other uses.
bool PaginatedReaderModel::tapToJump(int sliceStart)
{
    if (!m_tapToJump || !m_speech || !m_speech->active())
        return false;
    const std::optional<std::pair<int, int>> range = spokenRange();
    if (range && sliceStart >= range->first && sliceStart < range->second)
        return false;
    const std::optional<int> paragraph = paragraphAt(sliceStart);
    if (!paragraph)
        return false;
    emit readFromParagraph(m_chapterIdx, *paragraph);
    return true;
}

std::optional<int> PaginatedReaderModel::paragraphAt(int offset) const
{
    const QList<ParagraphSlice> &all = slices();
    // An empty paragraph still covers one offset: one that starts and ends at 50 is found by 50.
    for (int i = 0; i < all.size(); ++i)
        if (offset >= all.at(i).start && offset < std::max(all.at(i).end, all.at(i).start + 1))
            return i;
    return std::nullopt;
}

// This and the functions below read nothing from the model; they pass their arguments to free
// functions.
QString PaginatedReaderModel::keyCommand(int key, int modifiers) const
{
    return surfaceKeyCommand(key, Qt::KeyboardModifiers(modifiers));
}

QString PaginatedReaderModel::effectiveStyle(const QString &preference, bool eink, bool reduceMotion) const
{
    return effectiveTurnStyle(preference, eink, reduceMotion);
}

QVariantMap PaginatedReaderModel::sheetTransform(const QString &style, double t) const
{
    const SheetTransform st = transformForStyle(style, t);
    return {{QStringLiteral("opacity"), st.opacity}, {QStringLiteral("translateX"), st.translateX},
            {QStringLiteral("scale"), st.scale}, {QStringLiteral("veil"), st.veil}};
}

double PaginatedReaderModel::curlGain(bool twoColumns, bool forward, double leafWidth, double originX) const
{
    return curlDragGain(twoColumns, forward, leafWidth, originX);
}

// The two flags stand in the opposite order to those of curlGain(). Both are bool, so swapping
// them compiles without complaint.
bool PaginatedReaderModel::curlCompletes(bool forward, bool twoColumns, double velocityX, double progress) const
{
    return curlDragCompletes(forward, twoColumns, velocityX, progress);
}
