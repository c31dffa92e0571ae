/*
 * Decides when looping animations may run. The clock filters application events, remembers the
 * last input and numbers layers in the order they are shown; when attention, exposure or layers
 * change it emits `changed`, and the gates connected to it work out their answer anew from item,
 * window, covers and attention. Gates also feed the clock, registering the popup their item sits
 * in and the covers they mark. A governed animation is paused or resumed on a later turn of the
 * event loop.
 */
#include "shared/components/motion_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::NativeGesture:
        return true;
    default:
        return false;
    }
}

bool isExposure(QEvent::Type type)
{
    return type == QEvent::Expose || type == QEvent::WindowStateChange || type == QEvent::Show
           || type == QEvent::Hide;
}

} // namespace

MotionClock::MotionClock(std::function<qint64()> now, QObject *parent) : QObject(parent), m_now(std::move(now))
{
    if (!m_now) {
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        m_now = [started] { return started->elapsed(); };
    }
    m_lastInputMs = m_now();
    m_lapse.setSingleShot(true);
    connect(&m_lapse, &QTimer::timeout, this, &MotionClock::recheck);
    m_lapse.start(int(MotionRules::kAttentionMs));
}

MotionClock::~MotionClock() = default;

MotionClock &MotionClock::instance()
{
    static MotionClock *clock = [] {
        auto *made = new MotionClock({}, QCoreApplication::instance());
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(made);
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            made->steadyCursorsAtRest(QGuiApplication::styleHints()->cursorFlashTime());
        return made;
    }();
    return *clock;
}

void MotionClock::steadyCursorsAtRest(int blinkMs)
{
    // The blink time is captured because the style hint itself reads 0 after a lapse and could not
    // give the old value back.
    const auto apply = [this, blinkMs] { QGuiApplication::styleHints()->setCursorFlashTime(m_attended ? blinkMs : 0); };
    connect(this, &MotionClock::changed, this, apply);
    apply();
}

void MotionClock::noteInput()
{
    m_lastInputMs = m_now();
    if (!m_attended) {
        m_attended = true;
        emit changed();
    }
    // Re-armed only when idle so a stream of mouse moves does not restart a timer on every event; the
    // timer's check reads the latest input and waits out the rest of the window.
    if (!m_lapse.isActive())
        m_lapse.start(int(MotionRules::kAttentionMs));
}

// With inputs at 0 and 20000 ms, the timer armed at 0 fires at 30000, finds 10000 ms passed since
// the latest input and waits 20000 more; at 50000 the difference is 30000, no longer below the
// limit, and attention lapses.
void MotionClock::recheck()
{
    const qint64 now = m_now();
    const bool attended = MotionRules::attended(m_lastInputMs, now);
    if (attended) {
        m_lapse.start(int(std::max<qint64>(1, MotionRules::msUntilLapse(m_lastInputMs, now))));
    } else {
        m_lapse.stop();
    }
    if (attended != m_attended) {
        m_attended = attended;
        emit changed();
    }
}

bool MotionClock::windowShown(const QWindow *window)
{
    if (!window || !window->isExposed())
        return false;
    const QWindow::Visibility v = window->visibility();
    return v != QWindow::Hidden && v != QWindow::Minimized;
}

bool MotionClock::onScreen(const QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    // Everything is compared in scene coordinates. A rotated item maps to its bounding box, so the
    // answer can be true when only a corner of that box is in view.
    QRectF shown = item->mapRectToScene(item->boundingRect());
    shown &= QRectF(QPointF(0, 0), item->window()->size());
    for (const QQuickItem *p = item->parentItem(); p && !shown.isEmpty(); p = p->parentItem()) {
        if (p->clip())
            shown &= p->mapRectToScene(p->clipRect());
    }
    return !shown.isEmpty();
}

int MotionClock::layerOrderOf(const QQuickItem *item) const
{
    // The nearest registered layer wins, the item itself included; 0 stands both for no layer and
    // for one not shown yet.
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        const auto it = m_order.constFind(p);
        if (it != m_order.cend())
            return *it;
    }
    return 0;
}

QQuickItem *MotionClock::popupOf(const QQuickItem *item)
{
    // Stops at the direct child of the overlay, since that is the item whose visibility follows
    // the popup's opening.
    for (QQuickItem *p = const_cast<QQuickItem *>(item); p && p->parentItem(); p = p->parentItem())
        if (p->parentItem()->inherits("QQuickOverlay"))
            return p;
    return nullptr;
}

bool MotionClock::covered(const QQuickItem *item) const
{
    if (!item)
        return false;
    // An item in no layer has order 0, so a cover numbered 1 hides it. A popup opened over that
    // cover gets 2, and its content stays uncovered because 1 is not above 2.
    const int own = layerOrderOf(item);
    for (const QPointer<QQuickItem> &cover : m_covers) {
        if (!cover || !cover->isVisible() || cover->window() != item->window())
            continue;
        const bool inside = cover == item || cover->isAncestorOf(item);
        if (MotionRules::hides(m_order.value(cover), inside, own))
            return true;
    }
    return false;
}

void MotionClock::watchLayer(QQuickItem *layer)
{
    // Gates call this on each refresh, so a known layer must return early or its connections would
    // pile up. Null is normal: the item is in no popup.
    if (!layer || m_order.contains(layer))
        return;
    // A layer already visible takes its number now, as no visibility change will arrive to give it
    // one.
    m_order.insert(layer, layer->isVisible() ? m_nextOrder++ : 0);
    connect(layer, &QQuickItem::visibleChanged, this, [this, layer] { layerVisibilityChanged(layer); });
    // The map is keyed by address, which a later item could reuse, so the entry has to go with the
    // layer. The pointer serves only as a key here.
    connect(layer, &QObject::destroyed, this, [this, layer] {
        m_order.remove(layer);
        m_covers.removeIf([](const QPointer<QQuickItem> &c) { return c.isNull(); });
        emit changed();
    });
}

void MotionClock::addCover(QQuickItem *cover)
{
    if (!cover || m_covers.contains(cover))
        return;
    watchLayer(cover);
    m_covers.append(cover);
    emit changed();
}

void MotionClock::removeCover(QQuickItem *cover)
{
    if (!cover)
        return;
    // The layer's number stays in the map, so items inside it still compare correctly with the
    // remaining covers.
    m_covers.removeIf([cover](const QPointer<QQuickItem> &c) { return c == cover || c.isNull(); });
    emit changed();
}

void MotionClock::layerVisibilityChanged(QQuickItem *layer)
{
    // A layer shown again goes on top of every layer open before it.
    if (layer->isVisible())
        m_order[layer] = m_nextOrder++;
    emit changed();
}

bool MotionClock::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (isInput(type)) {
        // Input reaches the window first and then the items; counting it at the window is enough.
        if (watched->isWindowType())
            noteInput();
    } else if (isExposure(type) && watched->isWindowType()) {
        // Read after the window handled the event, so `isExposed` already says the new state.
        QMetaObject::invokeMethod(this, &MotionClock::changed, Qt::QueuedConnection);
    }
    // The base filter returns false, so the events watched here still reach their receivers.
    return QObject::eventFilter(watched, event);
}

MotionGate::MotionGate(QObject *owner, MotionClock *clock)
    : QObject(owner), m_clock(clock ? clock : &MotionClock::instance()), m_owner(owner)
{
    connect(m_clock, &MotionClock::changed, this, &MotionGate::refresh);
    resolve();
    // An object made by QML may get its parent (and a popup its item) after the gate was attached.
    if (!m_item)
        QMetaObject::invokeMethod(this, &MotionGate::resolve, Qt::QueuedConnection);
}

MotionGate::~MotionGate()
{
    // The application may own the clock and destroy it before the gate; the QPointer is null then.
    if (m_clock && m_coverItem)
        m_clock->removeCover(m_coverItem);
}

MotionGate *MotionGate::qmlAttachedProperties(QObject *owner)
{
    return new MotionGate(owner);
}

QQuickItem *MotionGate::itemOf(QObject *object)
{
    // Follows QObject parents rather than visual ones, because an animation or a popup is not an
    // item. A popup whose content has no parent item yet is passed over and the walk goes on.
    for (QObject *o = object; o; o = o->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
        if (o->inherits("QQuickPopup")) {
            auto *content = o->property("contentItem").value<QQuickItem *>();
            if (content && content->parentItem())
                return content->parentItem();
        }
    }
    return nullptr;
}

void MotionGate::resolve()
{
    QQuickItem *item = itemOf(m_owner);
    if (item == m_item) {
        refresh();
        return;
    }
    if (m_item)
        disconnect(m_item, nullptr, this, nullptr);
    m_item = item;
    if (m_item) {
        connect(m_item, &QQuickItem::visibleChanged, this, &MotionGate::refresh);
        connect(m_item, &QQuickItem::windowChanged, this, &MotionGate::refresh);
    }
    // Called with the unchanged flag to move the cover registration from the old item to the new
    // one; no `coverChanged` is emitted for that.
    setCover(m_cover);
    refresh();
}

void MotionGate::setAnswering(bool v)
{
    if (m_answering == v)
        return;
    m_answering = v;
    emit answeringChanged();
    refresh();
}

void MotionGate::setCover(bool v)
{
    const bool changedFlag = m_cover != v;
    m_cover = v;
    QQuickItem *want = v ? m_item.data() : nullptr;
    if (m_coverItem != want && m_clock) {
        if (m_coverItem)
            m_clock->removeCover(m_coverItem);
        // Stored before `addCover`, which emits `changed` and so runs `refresh` on the gates
        // before it returns.
        m_coverItem = want;
        if (want)
            m_clock->addCover(want);
    }
    if (changedFlag)
        emit coverChanged();
}

void MotionGate::setGoverned(bool v)
{
    if (m_governed == v)
        return;
    m_governed = v;
    // Catches an animation that starts while the gate is shut. An owner without this exact signal
    // is adjusted only when the gate itself changes or `governed` is set.
    if (v && m_owner->metaObject()->indexOfSignal("runningChanged(bool)") >= 0)
        connect(m_owner, SIGNAL(runningChanged(bool)), this, SLOT(applyHold()), Qt::QueuedConnection);
    emit governedChanged();
    QMetaObject::invokeMethod(this, "applyHold", Qt::QueuedConnection);
}

void MotionGate::applyHold()
{
    // An animation refuses `paused` while it is not running, so only a running one is paused or resumed; one
    // that starts while the gate is shut is paused at once. Called on a later turn, once the animation's own
    // start or stop (and the bindings around it) are done.
    if (!m_governed || !m_owner->property("running").toBool())
        return;
    // Equal values mean a mismatch: gate open and paused, or gate shut and not paused. Otherwise
    // nothing is written.
    if (m_owner->property("paused").toBool() == m_running)
        m_owner->setProperty("paused", !m_running);
}

void MotionGate::refresh()
{
    bool run = false;
    if (m_clock && m_item) {
        // Read here rather than once: a popup's item joins the overlay only when it opens.
        m_clock->watchLayer(MotionClock::popupOf(m_item));
        QQuickWindow *window = m_item->window();
        run = MotionRules::runs(m_item->isVisible() && window, MotionClock::windowShown(window),
                                m_clock->covered(m_item), m_clock->attended(), m_answering);
    }
    if (run == m_running)
        return;
    m_running = run;
    // `applyHold` reads `m_running` when it runs, so if the gate flips twice in one turn, both
    // queued calls act on the final state.
    if (m_governed)
        QMetaObject::invokeMethod(this, "applyHold", Qt::QueuedConnection);
    emit runningChanged();
}
