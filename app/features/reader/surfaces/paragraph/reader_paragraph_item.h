#pragma once

#include "features/reader/layout/paragraph_layout.h"
#include "features/reader/surfaces/paragraph/book_link_scope.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/paragraph/search_match_marks.h"
#include "features/reader/surfaces/paragraph/translation_motion.h"
#include "features/reader/surfaces/paragraph/spoken_word_highlight.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantAnimation>
#include <QVariantList>
#include <memory>
#include <optional>
#include <QtQml/qqmlregistration.h>

// The pointer bookkeeping the reading surfaces share. Qt gives every mouse press the same pointer id, so each
// press gets its own serial; a paragraph records the serial of a press that went down on one of its links,
// and the surfaces' tap handling ignores the release of that press.
class ReaderPointerSerial
{
public:
    static quint64 nextPress()
    {
        ++s_current;
        if (s_claimed)
            s_lastLink = s_current;
        return s_current;
    }
    static quint64 current() { return s_current; }
    static quint64 lastLinkPointer() { return s_lastLink; }
    static void setLastLinkPointer(quint64 serial) { s_lastLink = serial; }
    // A layer above the page (the quick translation popup) claims a press from the moment it sees it until it
    // sees its release: whatever number the reader gives that press, before or after the layer saw it (a reader
    // may number one press more than once, through a child's filter and its own handler), is then not one of
    // the reader's taps.
    static void claimPress()
    {
        s_claimed = true;
        s_lastLink = s_current;
    }
    static void dropClaim() { s_claimed = false; }

private:
    static inline quint64 s_current = 0;
    static inline quint64 s_lastLink = 0;
    static inline bool s_claimed = false;
};

// A link of a paragraph as the reader may open it: http(s) addresses open as they are; an address of the
// application's own scheme is site content and runs only after the user confirms; anything else is refused.
enum class ReaderLinkKind { web, appLink, refused };
ReaderLinkKind classifyReaderLink(const QString &linkText, QString *normalized = nullptr);

// One paragraph of either reader, painted through ParagraphLayout so that what the page layout measured is
// exactly what is drawn: quote runs, the drop cap, the first-line indent, highlights, links, the spoken word
// and its paragraph box, and the search mark. Its own selection (press and drag) goes into a ReaderSelectionRegistry.
class ReaderParagraphItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int sliceStart MEMBER m_sliceStart NOTIFY textChanged)
    Q_PROPERTY(bool continued MEMBER m_continued NOTIFY styleChanged)
    Q_PROPERTY(bool translationLine MEMBER m_translationLine NOTIFY styleChanged)
    Q_PROPERTY(int chapterIdx MEMBER m_chapterIdx NOTIFY textChanged)
    // The paragraph's ordinal among the chapter's source paragraphs, for the translation's motion; −1 when it
    // takes no part (the translation lines of the bilingual layout).
    Q_PROPERTY(int motionParagraph READ motionParagraph WRITE setMotionParagraph NOTIFY motionParagraphChanged)
    Q_PROPERTY(QString fontFamily MEMBER m_family NOTIFY styleChanged)
    Q_PROPERTY(double fontSize MEMBER m_fontSize NOTIFY styleChanged)
    Q_PROPERTY(double lineHeight MEMBER m_lineHeight NOTIFY styleChanged)
    Q_PROPERTY(bool italicQuotes MEMBER m_italicQuotes NOTIFY styleChanged)
    // The text's weight (400 regular); the speech player sets the spoken paragraph in bold on e-ink.
    Q_PROPERTY(int fontWeight MEMBER m_fontWeight NOTIFY styleChanged)
    Q_PROPERTY(QString textAlign MEMBER m_align NOTIFY styleChanged)
    Q_PROPERTY(bool chapterRightToLeft MEMBER m_chapterRtl NOTIFY styleChanged)
    Q_PROPERTY(double indent MEMBER m_indent NOTIFY styleChanged)
    Q_PROPERTY(bool dropCap MEMBER m_dropCap NOTIFY styleChanged)
    Q_PROPERTY(QColor textColor MEMBER m_textColor NOTIFY styleChanged)
    // A translation line's size against the body's, and its colour (the body colour while unset).
    Q_PROPERTY(double translationScale MEMBER m_translationScale NOTIFY styleChanged)
    Q_PROPERTY(QColor translationColor MEMBER m_translationColor NOTIFY styleChanged)
    Q_PROPERTY(QColor accentColor MEMBER m_accent NOTIFY styleChanged)
    Q_PROPERTY(QVariantList highlights MEMBER m_highlights NOTIFY styleChanged)
    // Each with its own signal: the view binds `dimmed` to `spoken`, and one shared signal made writing
    // either re-evaluate that binding while it was being written (a binding loop).
    Q_PROPERTY(bool spoken MEMBER m_spoken NOTIFY spokenChanged)
    Q_PROPERTY(bool dimmed MEMBER m_dimmed NOTIFY dimmedChanged)
    Q_PROPERTY(int spokenWordStart READ spokenWordStart WRITE setSpokenWordStart NOTIFY spokenWordChanged) // chapter offsets, −1 none
    Q_PROPERTY(int spokenWordEnd READ spokenWordEnd WRITE setSpokenWordEnd NOTIFY spokenWordChanged)
    // The spoken word's fill (with its own alpha); unset: the accent at 24 %.
    Q_PROPERTY(QColor spokenWordColor READ spokenWordColor WRITE setSpokenWordColor NOTIFY spokenWordChanged)
    Q_PROPERTY(ReaderSelectionRegistry *registry READ registry WRITE setRegistry NOTIFY textChanged)
    // The shown book chapter's links and the way tapped links open; without one, book links are not drawn and a
    // tapped web address is only reported (`linkActivated`).
    Q_PROPERTY(BookLinkScope *linkScope READ linkScope WRITE setLinkScope NOTIFY linkScopeChanged)
    Q_PROPERTY(double layoutHeight READ layoutHeight NOTIFY layoutChanged)
public:
    explicit ReaderParagraphItem(QQuickItem *parent = nullptr);
    ~ReaderParagraphItem() override;

    QString text() const { return m_text; }
    void setText(const QString &t);
    double layoutHeight() const;
    int spokenWordStart() const { return m_wordStart; }
    void setSpokenWordStart(int start);
    int spokenWordEnd() const { return m_wordEnd; }
    void setSpokenWordEnd(int end);
    QColor spokenWordColor() const { return m_wordColor; }
    void setSpokenWordColor(const QColor &color);
    SpokenWordHighlight &spokenWordHighlight() { return m_wordHighlight; }
    BookLinkScope *linkScope() const { return m_linkScope; }
    void setLinkScope(BookLinkScope *scope);
    // Whether the scope's book links of another chapter than the shown one fit this text: not where the rules
    // changed the stored text they point into (its web addresses still open). The shown chapter's links always
    // fit: the scope gives them in the text as shown.
    void setBookLinksApply(bool apply);
    // The spec the item paints with (for tests and the layout's callers).
    ParagraphSpec currentSpec() const;
    const ParagraphLayout *layout() const;

    void paint(QPainter *painter) override;
    // Drawn through paintIntoTexture, which keeps no texture for the painted item's provider.
    bool isTextureProvider() const override { return QQuickItem::isTextureProvider(); }
    QSGTextureProvider *textureProvider() const override { return QQuickItem::textureProvider(); }
    int motionParagraph() const { return m_motionParagraph; }
    void setMotionParagraph(int ordinal);
    // The thread in the margin while the paragraph is translated (null before it first showed).
    TranslationThreadItem *motionThread() const;
    // How far the write-in has come, 1 when the paragraph shows plainly.
    double writeInProgress() const;
    Q_INVOKABLE bool copySelection() const;
    // The first line's box of the spoken word in item coordinates; empty without one.
    Q_INVOKABLE QRectF spokenWordRect() const;
    // Offset in the paragraph text under a point of the item.
    Q_INVOKABLE int offsetAt(double x, double y) const;
    // The character under a point, [start, end) in the text ({b, b} beside the glyphs).
    std::pair<int, int> characterAt(double x, double y) const;
    Q_INVOKABLE void select(int start, int end);
    ReaderSelectionRegistry *registry() const { return m_registry; }
    void setRegistry(ReaderSelectionRegistry *registry);
    int selectionStart() const { return m_selStart; }
    int selectionEnd() const { return m_selEnd; }
    // The selected range's line boxes in item coordinates (none without a selection).
    QList<QRectF> selectionRects() const;

signals:
    void textChanged();
    void motionParagraphChanged();
    void styleChanged();
    void spokenChanged();
    void dimmedChanged();
    void layoutChanged();
    void spokenWordChanged();
    void linkScopeChanged();
    // A web address was clicked without a link scope to open it; an application link waits for the user's confirmation before it runs.
    void linkActivated(const QString &url, bool needsConfirmation);

protected:
    // Through paintIntoTexture, keeping no picture: the painted item's own node kept one per paragraph, which for
    // the three sheets a paginated reader holds was a quarter of what reading added.
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void invalidate();
    void syncSpokenWord();
    void syncSpeechShading();
    // Whether the search mark falls in this paragraph.
    bool touches(const std::optional<SearchMatchMark> &mark) const;
    // Whether a highlight row covers part of [from, to) (offsets in this paragraph's text).
    bool onHighlight(int from, int to) const;
    const ParagraphLayout &ensureLayout() const;
    int linkAt(int offset) const;
    void rebuildLinks();
    void reportSelection();
    // Shows a selection the registry holds for this paragraph (one given back when its page shows again).
    void adoptRegistrySelection();
    void syncMotion();
    void playWriteIn();
    void placeThread();
    struct Motion;
    Motion &motion();

    QString m_text;
    int m_sliceStart = 0;
    bool m_continued = false;
    bool m_translationLine = false;
    int m_chapterIdx = 0;
    QString m_family = QStringLiteral("Newsreader");
    double m_fontSize = 20;
    double m_lineHeight = 1.75;
    bool m_italicQuotes = true;
    int m_fontWeight = 400;
    QString m_align = QStringLiteral("left");
    bool m_chapterRtl = false;
    double m_indent = 0;
    bool m_dropCap = false;
    QColor m_textColor = Qt::black;
    double m_translationScale = 0.94;
    QColor m_translationColor;
    QColor m_accent = QColor(0xD4, 0xA5, 0x74);
    QVariantList m_highlights;
    bool m_spoken = false;
    bool m_dimmed = false;
    bool m_painted = false;   // before the first paint a change shows at once
    double m_spokenShown = 0; // the spoken box's share, 0..1
    QVariantAnimation *m_dimAnimation = nullptr;     // children of the item, made on first use
    QVariantAnimation *m_spokenAnimation = nullptr;
    int m_wordStart = -1;
    int m_wordEnd = -1;
    QColor m_wordColor;
    SpokenWordHighlight m_wordHighlight;
    SpokenWordHighlight m_matchHighlight;
    QPointer<ReaderSelectionRegistry> m_registry;
    int m_motionParagraph = -1;
    int m_motionChapter = -1; // the chapter the motion last looked at
    TranslationMotionState m_motionState;
    std::unique_ptr<Motion> m_motion; // made when the paragraph first moves

    // A book link of the scope, or a web address found in the text (url).
    struct LinkRun {
        int start;
        int end;
        QString url;
        std::optional<BookLinkScope::Link> book;
    };
    QList<LinkRun> m_links;
    QPointer<BookLinkScope> m_linkScope;
    bool m_bookLinksApply = true;
    mutable std::unique_ptr<ParagraphLayout> m_layout;
    int m_selStart = -1;
    int m_selEnd = -1;
    int m_anchor = -1;
    int m_pressLink = -1;
    bool m_dragged = false;
    QPointF m_pressAt;
    quint64 m_pressTime = 0;
    bool m_fromTouch = false;
    // The surface's selection scope, found at each press; without one a drag selects inside this paragraph.
    QPointer<class ReaderSelectionScope> m_scope;
};
