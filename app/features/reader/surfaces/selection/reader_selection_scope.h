#pragma once

#include "features/reader/surfaces/paragraph/reader_selection_actions.h"
#include "features/reader/surfaces/paragraph/reader_selection_registry.h"
#include "features/reader/surfaces/selection/selection_rules.h"

#include <QPointer>
#include <QQuickItem>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class ReaderParagraphItem;

// The item over one reading surface that owns text selection across its paragraphs: a drag from one paragraph
// into others selects the run between them (each paragraph hit-tested through its own layout), Shift+click
// extends, and the selection goes into the surface's registry. It offers the floating toolbar for the resolved
// selection (the selection toolbar, or the management toolbar over a stored highlight), runs its actions
// through the reader view's `ReaderSelectionActions`, and runs the hold action when a pointer rests on a
// selection for one second.
class ReaderSelectionScope : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ReaderSelectionRegistry *registry READ registry WRITE setRegistry NOTIFY registryChanged)
    // An object with `highlightsFor(chapterIdx)` answering the live highlights ({id, start, end, color, note}).
    Q_PROPERTY(QObject *highlightSource MEMBER m_highlightSource NOTIFY registryChanged)
    // The reader settings map: palette, toolbar list, hidden actions and hold action.
    Q_PROPERTY(QVariantMap prefs READ prefs WRITE setPrefs NOTIFY prefsChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool menuVisible READ menuVisible NOTIFY menuChanged)
    // The selection's extent in this item: top of its first line, bottom of its last, and their horizontal span.
    Q_PROPERTY(QRectF selectionBounds READ selectionBounds NOTIFY menuChanged)
    // What the toolbar shows: managed (over a highlight), highlight {id, color, note}, showColorLine, palette
    // [{key, color, custom}], main and more [{key, label, icon}].
    Q_PROPERTY(QVariantMap menu READ menu NOTIFY menuChanged)
    Q_PROPERTY(bool canShare READ canShare NOTIFY menuChanged)
    // The quick translation popup at the selection: the text it translates (empty while closed) and the view of
    // its card (installed by the translation area; without it the quick action opens the translation sheet).
    Q_PROPERTY(QString quickText READ quickText NOTIFY quickChanged)
    Q_PROPERTY(QUrl quickCard READ quickCard CONSTANT)
public:
    explicit ReaderSelectionScope(QQuickItem *parent = nullptr);
    ~ReaderSelectionScope() override;

    ReaderSelectionRegistry *registry() const { return m_registry; }
    void setRegistry(ReaderSelectionRegistry *registry);
    QVariantMap prefs() const { return m_prefs; }
    void setPrefs(const QVariantMap &prefs);
    bool hasSelection() const { return m_registry && !m_registry->isEmpty(); }
    bool menuVisible() const { return m_menuVisible; }
    QRectF selectionBounds() const { return m_bounds; }
    QVariantMap menu() const { return m_menu; }
    bool canShare() const { return bool(m_actions.shareHighlight); }
    QString quickText() const { return m_quickText; }
    static QUrl quickCard() { return quickCardSlot(); }
    static void setQuickCard(const QUrl &card) { quickCardSlot() = card; }

    // Closes the popup (at most once per opening).
    Q_INVOKABLE void dismissQuick();
    // The page moved under the popup (a scroll): it is placed at its selection again, and closes after this
    // frame when the selection can no longer be measured on the page.
    Q_INVOKABLE void refreshQuick();
    // A tap on the popup's card: the popup closes and the translation sheet opens with its text.
    Q_INVOKABLE void openQuickInSheet();
    // The popup's outside press and release (its layer lets both through to the page): a release within 250 ms
    // and 18 px of its press closes the popup, and the reader below does not take it as its own tap.
    Q_INVOKABLE void quickPointerDown(QPointF pos);
    Q_INVOKABLE void quickPointerUp(QPointF pos);

    void setActions(ReaderSelectionActions actions);
    const ReaderSelectionActions &actions() const { return m_actions; }
    SelectionOffers offers() const;

    // The paragraphs' side of a drag (they hold the pointer grab).
    // `character`: the one pressed on, [start, end) in the paragraph's text ({b, b} beside the glyphs). A drag
    // selects every character it passes over, the first and the last included.
    void beginDrag(ReaderParagraphItem *paragraph, std::pair<int, int> character, bool extend);
    void dragTo(QPointF scenePos);
    void endDrag(bool dragged);
    // Selects from (chapter, slice start, offset) to another point; each paragraph's range stays in its text.
    void selectRange(int anchorChapter, int anchorSlice, int anchorOffset, int focusChapter, int focusSlice,
                     int focusOffset);

    Q_INVOKABLE void showMenu();
    Q_INVOKABLE void hideMenu();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE bool copySelection();
    // A pill of either toolbar (its action key, or "customise").
    Q_INVOKABLE void runPill(const QString &key);
    // A colour dot: a new highlight for a new selection, a new colour for the managed one.
    Q_INVOKABLE void pickColor(const QString &key);
    // The note pill (new selection) or edit note (managed highlight): asks for the text.
    Q_INVOKABLE void requestNote();
    // The note prompt's answer; a cancelled prompt sends nothing.
    Q_INVOKABLE void noteEntered(const QString &text);
    Q_INVOKABLE void clearNote();
    Q_INVOKABLE void removeHighlight();
    Q_INVOKABLE void shareHighlight();
    Q_INVOKABLE void addColor(const QColor &color);
    // After the removal was confirmed: a custom colour leaves the palette, a built-in one is hidden.
    Q_INVOKABLE void removeSwatch(const QString &key);
    // The hold-action picker answered: the action runs on the selection as it is now.
    Q_INVOKABLE void runChosenHoldAction(const QString &key);
    // The fifteen hold actions in picker order: {key, label, icon}.
    Q_INVOKABLE QVariantList holdOptions() const;
    // For the paragraphs' own long-press and for tests: the hold action as the timer would run it.
    bool canRunQuickAction() const;
    bool runQuickAction(bool clearNow);
    // One step of the hold timer, for tests.
    void elapseHold() { onHoldElapsed(); }
    const SelectionHoldTracker &holdTracker() const { return m_hold; }
    bool holdTimerActive() const { return m_holdTimer.isActive(); }

    static ReaderSelectionScope *of(const QQuickItem *item);

signals:
    void registryChanged();
    void prefsChanged();
    void selectionChanged();
    void menuChanged();
    void notePromptRequested(const QString &initialText);
    void colorPickerRequested();
    void removeSwatchRequested(const QString &key);
    void holdPickerRequested();
    void customiseRequested();
    void copied();
    void quickChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A character of a paragraph: [offset, end) in its text.
    struct Point {
        int chapter = 0;
        int slice = 0;
        int offset = 0;
        int end = 0;
    };
    static Point pointOf(ReaderParagraphItem *paragraph, std::pair<int, int> character);
    void selectCharacters(const Point &anchor, const Point &focus);
    QList<ReaderParagraphItem *> paragraphs() const;
    ReaderParagraphItem *paragraphAt(QPointF scenePos) const;
    QVariantList highlightRows(int chapterIdx) const;
    std::optional<QVariantMap> overlappingHighlight(const ReaderSelection &sel) const;
    void onRegistryChanged();
    void rebuildMenu();
    void computeBounds();
    bool runAction(SelectionQuickAction action, const ReaderSelection &sel, bool clearNow);
    void onHoldElapsed();
    std::optional<SelectionQuickAction> holdAction() const;

    QPointer<ReaderSelectionRegistry> m_registry;
    QPointer<QObject> m_highlightSource;
    QVariantMap m_prefs;
    ReaderSelectionActions m_actions;
    std::optional<Point> m_anchor;
    bool m_menuVisible = false;
    bool m_dragging = false;
    QRectF m_bounds;
    QVariantMap m_menu;
    std::optional<QVariantMap> m_managed;
    bool m_noteForManaged = false;
    SelectionHoldTracker m_hold;
    QTimer m_holdTimer;
    QString m_quickText;
    bool m_quickDismissScheduled = false;
    std::optional<QPointF> m_quickPress;
    QElapsedTimer m_quickWatch;
    static QUrl &quickCardSlot();
};

// Whether a press and release outside the quick translation card count as a tap that closes it.
bool isQuickTranslationOutsideTap(qint64 elapsedUs, QPointF press, QPointF release);
