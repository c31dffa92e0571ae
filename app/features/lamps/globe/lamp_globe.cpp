/*
 * Shows a turning globe as a Qt Quick item and handles its touch, mouse, wheel and key input.
 * Inputs and gestures change the view (longitude, tilt, zoom), and repaint() turns that state into
 * a mesh and texts, which updatePaintNode() hands to the scene graph. Movement is stepped by
 * tick(), driven by a precise timer or the shared ambient beat; syncTicker() picks between them
 * and has to run after changes to what they depend on. The controller forwards calls to the globe
 * attached to it and can await the end of a flight.
 */
#include "features/lamps/globe/lamp_globe.h"

#include "shared/components/ambient_ticker.h"
#include "shared/components/motion_clock.h"

#include "features/lamps/presentation/providers/lamps_providers.h"

#include "core/platform/signal_wait.h"
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGVertexColorMaterial>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
constexpr double kGlobeRad = std::numbers::pi / 180.0;

// Eases p along a CSS-style curve from (0,0) to (1,1). The curve gives x and y by a parameter s,
// so 40 halvings find the s whose x equals p, and y at that s is the result. The search needs x to
// rise with s, which holds while x1 and x2 lie in 0..1.
double cubicBezier(double x1, double y1, double x2, double y2, double p)
{
    if (p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    const auto at = [](double a, double b, double s) { return 3 * a * (1 - s) * (1 - s) * s + 3 * b * (1 - s) * s * s + s * s * s; };
    double lo = 0, hi = 1, s = p;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        if (at(x1, x2, s) < p)
            lo = s;
        else
            hi = s;
    }
    return at(y1, y2, s);
}

// Brings a difference of longitudes into [-180, 180].
double wrap180(double d)
{
    // At most one turn is added or removed, so the input must lie within 540 degrees of zero; 350
    // becomes -10.
    if (d > 180)
        return d - 360;
    if (d < -180)
        return d + 360;
    return d;
}
} // namespace

double globeEaseOutCubic(double t) { return cubicBezier(0.215, 0.61, 0.355, 1.0, t); }
double globeEaseInOutCubic(double t) { return cubicBezier(0.645, 0.045, 0.355, 1.0, t); }

QCoro::Task<> LampGlobeController::face(QString code)
{
    if (!m_globe)
        co_return;
    // The local shared pointer keeps the flight alive during the wait, since the globe gives up
    // its own when the flight ends. Null means there is nothing to wait for: the code is unknown,
    // no data is loaded, or the globe turned at once.
    const std::shared_ptr<GlobeFlight> flight = m_globe->face(code);
    if (!flight || flight->done())
        co_return;
    auto finished = nextSignal(flight.get(), &GlobeFlight::finished);
    co_await std::move(finished);
}

void LampGlobeController::turnTo(const QString &code)
{
    if (m_globe)
        m_globe->face(code);
}

std::optional<QPointF> LampGlobeController::offsetOf(const QString &code) const
{
    return m_globe ? m_globe->offsetOf(code) : std::nullopt;
}

QVariant LampGlobeController::offsetOfCountry(const QString &code) const
{
    // QML gets an invalid variant, read as undefined, when the country is hidden or unknown.
    const std::optional<QPointF> at = offsetOf(code);
    return at ? QVariant(*at) : QVariant();
}

LampGlobe::LampGlobe(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setActiveFocusOnTab(false);
    // Runs only while a flight or a spring follows the reader's touch, at the display's rate, and stops when it
    // settles; the idle spin is a decoration and steps on the shared ambient beat instead (syncTicker).
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(16);
    m_gate = new MotionGate(this);
    connect(m_gate, &MotionGate::runningChanged, this, &LampGlobe::syncTicker);
    connect(&m_ticker, &QTimer::timeout, this, [this] { tick(m_elapsed.elapsed() / 1000.0); });
    // The connection lasts as long as the item, so m_onBeat decides whether a beat counts. Both
    // clocks pass seconds from the same stopwatch.
    connect(&AmbientTicker::instance(), &AmbientTicker::beat, this, [this] {
        if (m_onBeat)
            tick(m_elapsed.elapsed() / 1000.0);
    });
}

LampGlobe::~LampGlobe()
{
    // Gives back the listen() still held from syncTicker().
    if (m_onBeat)
        AmbientTicker::instance().release();
    if (m_controller)
        m_controller->detach(this);
    // Ends a running flight so that a coroutine waiting in the controller's face() resumes instead
    // of hanging.
    if (m_flight)
        m_flight->complete();
}

GlobeInk LampGlobe::ink() const
{
    // Night replaces the page's foreground and background with fixed colours, but the muted tone
    // still comes from the page's foreground.
    const QColor fg = m_night ? QColor(0xFFEDEAE3) : m_fg;
    const QColor bg = m_night ? QColor(0xFF0E0E10) : m_bg;
    QColor muted = m_fg;
    muted.setAlphaF(0.38f);
    return GlobeInk(bg, m_night || GlobeInk::isDark(bg), m_eink, muted, fg, m_accent);
}

void LampGlobe::setWorld(WorldDots world)
{
    m_world = std::move(world);
    rebuildData();
}

void LampGlobe::setCounts(LampCounts counts)
{
    m_counts = std::move(counts);
    rebuildData();
    emit inputsChanged();
}

void LampGlobe::setLamps(QList<GlobeLamp> lamps)
{
    if (lamps == m_lamps)
        return;
    m_lamps = std::move(lamps);
    syncTicker();
    repaint();
    emit inputsChanged();
}

QVariantMap LampGlobe::countsMap() const
{
    QVariantMap out;
    for (const auto &[code, count] : m_counts)
        out.insert(code, count);
    return out;
}

void LampGlobe::setCountsMap(const QVariantMap &counts)
{
    LampCounts list;
    // The map iterates in key order, so equal contents give an equal list, and assigning them
    // again skips the rebuild.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        list.append({it.key(), it.value().toLongLong()});
    if (list != m_counts)
        setCounts(list);
}

QVariantList LampGlobe::lampsList() const
{
    QVariantList out;
    for (const GlobeLamp &l : m_lamps)
        out << QVariantMap{{"label", l.label}, {"country", l.country}, {"lit", l.lit}};
    return out;
}

void LampGlobe::setLampsList(const QVariantList &lamps)
{
    QList<GlobeLamp> list;
    for (const QVariant &v : lamps) {
        const QVariantMap m = v.toMap();
        list.append(GlobeLamp{m.value("label").toString(), m.value("country").toString(), m.value("lit").toBool()});
    }
    setLamps(list);
}

void LampGlobe::setController(LampGlobeController *controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        m_controller->detach(this);
    m_controller = controller;
    if (m_controller)
        m_controller->attach(this);
    emit inputsChanged();
}

void LampGlobe::setHomeText(const QString &home)
{
    // An empty text means no home. Once the view has started, a new home moves only the marker and
    // leaves the view where the reader has it.
    const std::optional<QString> next = home.isEmpty() ? std::nullopt : std::optional<QString>(home);
    if (next == m_home)
        return;
    m_home = next;
    if (m_data && !m_started && isComponentComplete())
        startView();
    repaint();
    emit inputsChanged();
}

// Defines a setter for a flag: an unchanged value does nothing, and a change settles the clocks
// before the new frame is built.
#define LAMP_GLOBE_SETTER(name, member)                                                                                \
    void LampGlobe::name(bool v)                                                                                       \
    {                                                                                                                  \
        if (member == v)                                                                                               \
            return;                                                                                                    \
        member = v;                                                                                                    \
        syncTicker();                                                                                                  \
        repaint();                                                                                                     \
        emit inputsChanged();                                                                                          \
    }
LAMP_GLOBE_SETTER(setHomeLit, m_homeLit)
LAMP_GLOBE_SETTER(setLabels, m_labels)
LAMP_GLOBE_SETTER(setLite, m_lite)
LAMP_GLOBE_SETTER(setEink, m_eink)
LAMP_GLOBE_SETTER(setStill, m_still)
LAMP_GLOBE_SETTER(setNight, m_night)
#undef LAMP_GLOBE_SETTER

void LampGlobe::setRipple(double v)
{
    if (v == m_ripple)
        return;
    m_ripple = v;
    repaint();
    emit inputsChanged();
}

void LampGlobe::setForeground(const QColor &c)
{
    m_fg = c;
    repaint();
    emit inputsChanged();
}

void LampGlobe::setBackground(const QColor &c)
{
    m_bg = c;
    repaint();
    emit inputsChanged();
}

void LampGlobe::setAccent(const QColor &c)
{
    m_accent = c;
    repaint();
    emit inputsChanged();
}

void LampGlobe::rebuildData()
{
    // The bundled dots are read only when setWorld() has given none. After a failure m_world stays
    // empty, so the next rebuild tries again, and any earlier data remains in use.
    if (!m_world) {
        try {
            m_world = LampAssets::instance().worldDots();
        } catch (const std::exception &e) {
            m_error = QString::fromUtf8(e.what());
            qWarning("[Lamps] the world dots could not be read: %s", e.what());
            return;
        }
    }
    m_data = std::make_unique<GlobeData>(*m_world, m_counts);
    // Ignitions hold indices into the dots of the data just replaced.
    m_ignitions.clear();
    // The view starts once every declared input is in: a page that gives the counts before the home would
    // otherwise start the globe away from the user's country and never turn it there.
    if (!m_started && isComponentComplete())
        startView();
    syncTicker();
    repaint();
}

void LampGlobe::startView()
{
    // Set even when there is no home or its code is unknown, so that later counts cannot move a
    // view already shown. Callers make sure m_data exists.
    m_started = true;
    if (m_home)
        if (const std::optional<QPointF> home = m_data->lonLatOf(*m_home)) {
            m_lon = home->x();
            // Tilts only part of the way to the home: latitude 40 gives 24, while 70 would give 42
            // and is held at 40.
            m_tilt = std::clamp(0.6 * home->y(), -30.0, 40.0);
        }
}

void LampGlobe::componentComplete()
{
    QQuickItem::componentComplete();
    if (m_data && !m_started)
        startView();
    syncTicker();
}

void LampGlobe::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Loads the data on entering a window, unless a setter has already done so.
    if (change == ItemSceneChange && value.window && !m_data)
        rebuildData();
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        syncTicker();
    QQuickItem::itemChange(change, value);
}

void LampGlobe::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The mesh is in item coordinates, so moving the item needs no new frame; a new size does.
    if (newGeometry.size() != oldGeometry.size())
        repaint();
}

void LampGlobe::syncTicker()
{
    // A flight or a spring answers a touch and follows it at the display's rate; the idle spin and the lamps
    // lighting up are a decoration, which waits for the motion clock and steps on the shared ambient beat.
    const bool answering = m_data && (flying() || springing());
    const bool idle = m_data && !answering && moving() && m_gate && m_gate->running();
    // Starting from rest restarts the stopwatch and marks the first tick, whose step is then 0;
    // otherwise the time spent stopped would count as movement.
    if ((answering || idle) && !ticking()) {
        m_firstTick = true;
        m_elapsed.start();
    }
    if (answering && !m_ticker.isActive())
        m_ticker.start();
    else if (!answering && m_ticker.isActive())
        m_ticker.stop();
    // listen() and release() are called only when the state flips, which keeps them in pairs.
    if (idle != m_onBeat) {
        m_onBeat = idle;
        if (idle)
            AmbientTicker::instance().listen();
        else
            AmbientTicker::instance().release();
    }
}

void LampGlobe::tick(double elapsed)
{
    // A step is capped at 0.1 s, so a beat arriving 0.5 s late moves the globe by 0.1 s rather
    // than making it leap. m_time adds up these steps and stands still while no clock runs;
    // flights, zooms, ignitions and pauses are all measured on it.
    const double dt = m_firstTick ? 0 : std::min(elapsed - m_lastTick, 0.1);
    m_firstTick = false;
    m_lastTick = elapsed;
    m_time += std::max(dt, 0.0);
    const double t = m_time;
    // Taken before the steps below, which may end the flight or zoom, so that the final position
    // is still painted without waiting for the idle frame limit.
    const bool animating = flying() || springing();

    if (m_zoomTo) {
        const double p = std::clamp((t - m_zoomStart) / 0.35, 0.0, 1.0);
        m_zoom = *m_zoomFrom + (*m_zoomTo - *m_zoomFrom) * globeEaseOutCubic(p);
        if (p >= 1) {
            m_zoomFrom.reset();
            m_zoomTo.reset();
            syncTicker();
        }
    }
    // The idle spin turns 3.2 degrees a second, a full turn in 112.5 s. It yields to a flight, to
    // the full view, to a zoom above 1.02 and to the pause after a touch.
    if (!m_flyToLon) {
        if (moving() && m_zoom <= 1.02 && !m_full && t > m_rotateAfter)
            m_lon -= 3.2 * dt;
    } else {
        const double p = std::clamp((t - m_flyStart) / 0.75, 0.0, 1.0);
        const double e = globeEaseInOutCubic(p);
        m_lon = *m_flyFromLon + (*m_flyToLon - *m_flyFromLon) * e;
        m_tilt = *m_flyFromTilt + (*m_flyToTilt - *m_flyFromTilt) * e;
        if (p >= 1) {
            m_flyFromLon.reset();
            m_flyFromTilt.reset();
            m_flyToLon.reset();
            m_flyToTilt.reset();
            m_rotateAfter = t + 2.5;
            // The flight leaves the member before it completes, and its targets are already
            // cleared. A waiter that resumes here may call face() again, and its new flight must
            // not be overwritten or taken for the old one.
            if (m_flight) {
                std::shared_ptr<GlobeFlight> done = std::move(m_flight);
                done->complete();
            }
            syncTicker();
        }
    }
    if (moving() && m_ignitionsOn && !members() && t > m_nextIgnite) {
        // The next ignition follows 1.8 to 3.4 s later, whether or not ignite() finds a dot.
        m_nextIgnite = t + 1.8 + 1.6 * std::uniform_real_distribution<double>(0, 1)(m_rng);
        ignite();
    }
    std::erase_if(m_ignitions, [t](const GlobeIgnition &i) { return t - i.start > 2.6; });
    // Idle frames are limited to one per 0.05 s in lite mode and 0.033 s otherwise. The 4 ms of
    // slack admits a tick that comes slightly early, which would otherwise wait for the next one.
    if (!animating && t - m_lastPaint < (m_lite ? 0.05 : 0.033) - 0.004)
        return;
    // Off screen the time and the spin go on, but no mesh is built.
    if (onScreen()) {
        m_lastPaint = t;
        repaint();
    }
}

bool LampGlobe::onScreen() const
{
    if (!hasBox() || !window() || !isVisible())
        return false;
    const QRectF r = mapRectToScene(boundingRect());
    return r.bottom() > 0 && r.top() < window()->height() && r.right() > 0 && r.left() < window()->width();
}

void LampGlobe::ignite()
{
    // Without lit dots the range below would wrap, as size() - 1 is unsigned.
    if (!m_data || m_data->litDots.empty())
        return;
    std::uniform_int_distribution<size_t> pick(0, m_data->litDots.size() - 1);
    // The depth a dot needs rises with the zoom, because less of the sphere fits in the box: 0.45
    // at zoom 1, 0.65 at zoom 2. Twelve random picks are tried, and if none lies near enough to
    // the centre, nothing is lit this time.
    const double threshold = 0.45 + 0.4 * (1 - 1 / m_zoom);
    for (int attempt = 0; attempt < 12; ++attempt) {
        const int dot = m_data->litDots[pick(m_rng)];
        if (m_data->z(dot, m_lon * kGlobeRad, m_tilt * kGlobeRad) > threshold) {
            m_ignitions.push_back(GlobeIgnition{dot, m_time});
            return;
        }
    }
}

std::shared_ptr<GlobeFlight> LampGlobe::face(const QString &code)
{
    if (!m_data)
        return nullptr;
    const std::optional<QPointF> position = m_data->lonLatOf(code);
    if (!position)
        return nullptr;
    // Takes the shorter way round: from 170 to -170 the raw -340 becomes 20, and the target is
    // 190. m_lon may therefore leave the range -180..180, which the projection accepts.
    double d = std::fmod(std::fmod(position->x() - m_lon, 360) + 360, 360);
    if (d > 180)
        d -= 360;
    const double toLon = m_lon + d;
    const double toTilt = std::clamp(position->y(), -50.0, 60.0);
    if (!moving()) {
        m_lon = toLon;
        m_tilt = toTilt;
        repaint();
        return nullptr;
    }
    // Whoever waits for the earlier flight is released. The new one starts from wherever the globe
    // has got to, so the turn has no jump.
    if (m_flight) {
        std::shared_ptr<GlobeFlight> replaced = std::move(m_flight);
        replaced->complete();
    }
    m_flight = std::make_shared<GlobeFlight>();
    m_flyFromLon = m_lon;
    m_flyFromTilt = m_tilt;
    m_flyToLon = toLon;
    m_flyToTilt = toTilt;
    m_flyStart = m_time;
    syncTicker();
    return m_flight;
}

std::optional<QPointF> LampGlobe::offsetOf(const QString &code)
{
    if (!m_data || !hasBox())
        return std::nullopt;
    const std::optional<QPointF> position = m_data->lonLatOf(code);
    if (!position)
        return std::nullopt;
    const GlobeGeo geo(size(), m_lon, m_tilt, m_zoom);
    // Positions are (longitude, latitude), but project() takes the latitude first. A country on
    // the outline or the far side has a depth of 0 or less and gives no offset, nor does one
    // zoomed out of the box.
    const GlobeGeo::Point p = geo.project(position->y(), position->x());
    if (p.z <= 0 || !boundingRect().contains(p.at))
        return std::nullopt;
    return p.at;
}

void LampGlobe::animateZoom()
{
    // Returns to zoom 1, over 0.35 s in tick() or at once when movement is off.
    if (moving()) {
        m_zoomFrom = m_zoom;
        m_zoomTo = 1.0;
        m_zoomStart = m_time;
        syncTicker();
    } else {
        m_zoom = 1;
        repaint();
    }
}

void LampGlobe::cancelFlight()
{
    // The view stays where the flight had brought it, and its waiter is released as if it had
    // arrived.
    m_flyFromLon.reset();
    m_flyFromTilt.reset();
    m_flyToLon.reset();
    m_flyToTilt.reset();
    if (m_flight) {
        std::shared_ptr<GlobeFlight> cancelled = std::move(m_flight);
        cancelled->complete();
    }
}

void LampGlobe::pointerDown(QPointF at)
{
    // Only a first finger can begin a tap; a second one rules it out until all are up.
    if (m_pointers == 0) {
        m_tapCandidate = true;
        m_downAt = at;
        m_travel = 0;
    } else {
        m_tapCandidate = false;
    }
    ++m_pointers;
}

// Held at 0 because mouseUngrabEvent() and the end of a touch reset the count themselves.
void LampGlobe::pointerUp() { m_pointers = std::max(m_pointers - 1, 0); }

void LampGlobe::scaleStart()
{
    // A pinch reports its scale since it began, so the zoom at that moment is kept as its base. A
    // running zoom stops here, and the limit drops to where it stopped, so that the gesture can go
    // on from there.
    m_pinchZoom = m_zoom;
    m_pinchClose = false;
    if (m_zoomTo) {
        m_zoomFrom.reset();
        m_zoomTo.reset();
        m_minZoom = std::min(m_zoom, 1.0);
    }
}

void LampGlobe::anchoredZoom(double newZoom, QPointF anchor)
{
    const std::optional<QPointF> before = GlobeGeo(size(), m_lon, m_tilt, m_zoom).unproject(anchor);
    const std::optional<QPointF> after = GlobeGeo(size(), m_lon, m_tilt, newZoom).unproject(anchor);
    m_zoom = newZoom;
    if (before && after) {
        m_lon += wrap180(before->x() - after->x());
        m_tilt = std::clamp(m_tilt + before->y() - after->y(), -60.0, 72.0);
    }
}

void LampGlobe::scaleUpdate(int pointers, double scale, QPointF focalDelta, QPointF focal)
{
    if (!hasBox())
        return;
    // Adds up the path and not the distance from the start, so a finger that wanders and comes
    // back is no tap.
    m_travel += std::hypot(focalDelta.x(), focalDelta.y());
    if (m_travel >= 18)
        m_tapCandidate = false;
    if (pointers >= 2 && m_interactive) {
        const double target = m_pinchZoom * scale;
        if (!m_full) {
            // Outside the full view a pinch does nothing until it passes 1.04, which opens it.
            if (target > 1.04) {
                const QSizeF windowSize = window() ? QSizeF(window()->size()) : size();
                openFull(scale, windowSize);
            }
            return;
        }
        // Judged anew on each update, so spreading the fingers again before letting go calls the
        // closing off. With a minimum of 1, a target below 0.94 closes. The zoom may sink to 0.8
        // of the minimum, which shows the reader that the pinch is taken.
        m_pinchClose = target < m_minZoom - 0.06;
        anchoredZoom(std::clamp(target, 0.8 * m_minZoom, 3.0), focal);
        cancelFlight();
        m_rotateAfter = m_time + 2.5;
    }
    pan(focalDelta);
}

void LampGlobe::scaleEnd()
{
    if (!m_full)
        return;
    if (m_pinchClose) {
        m_pinchClose = false;
        closeFull();
        return;
    }
    // While another finger is still down the gesture goes on. After the last one, a zoom below 1
    // eases back to 1 and a touch that hardly moved becomes a tap.
    if (m_pointers == 0) {
        if (m_zoom < 1) {
            m_minZoom = 1;
            animateZoom();
        }
        if (m_tapCandidate && m_travel < 18) {
            m_tapCandidate = false;
            tap(m_downAt);
        }
    }
}

void LampGlobe::wheel(double dy, QPointF at)
{
    if (!m_full || !hasBox())
        return;
    m_zoomFrom.reset();
    m_zoomTo.reset();
    // The exponential makes equal steps up and down cancel out: a dy of -100 multiplies the zoom
    // by about 1.28, and 100 divides it by the same.
    anchoredZoom(std::clamp(m_zoom * std::exp(-dy / 400), m_minZoom, 3.0), at);
    cancelFlight();
    m_rotateAfter = m_time + 2.5;
    repaint();
}

void LampGlobe::pan(QPointF delta)
{
    if (!hasBox())
        return;
    // At the centre of the view, r pixels are one radian of the sphere: with r = 200 and no tilt,
    // a drag of 20 pixels turns it about 5.7 degrees. Longitude is divided by the cosine of the
    // tilt, since the circles of latitude shrink towards the poles, and the floor of 0.35 keeps
    // the globe from whirling there. Only the full view changes the tilt.
    const double r = GlobeGeo::radiusFor(size()) * m_zoom;
    cancelFlight();
    m_lon -= (delta.x() / r) / kGlobeRad / std::max(std::cos(m_tilt * kGlobeRad), 0.35);
    if (m_full)
        m_tilt = std::clamp(m_tilt + (delta.y() / r) / kGlobeRad, -60.0, 72.0);
    m_rotateAfter = m_time + 2.5;
    repaint();
}

void LampGlobe::tap(QPointF at)
{
    if (!m_tappable || !m_data || !hasBox())
        return;
    // A tap beside the sphere has no coordinates and is dropped.
    const std::optional<QPointF> p = GlobeGeo(size(), m_lon, m_tilt, m_zoom).unproject(at);
    if (!p)
        return;
    if (const std::optional<QString> code = m_data->countryAt(p->x(), p->y()))
        emit countryTapped(*code);
}

void LampGlobe::openFullByClick()
{
    if (m_full || !m_interactive)
        return;
    m_zoom = 1;
    m_zoomFrom.reset();
    m_zoomTo.reset();
    m_minZoom = 1;
    m_full = true;
    emit fullChanged();
    repaint();
}

void LampGlobe::openFull(double scale, QSizeF windowSize)
{
    // Shrinks the zoom by the ratio of the two radii, so the globe keeps its size on screen as its
    // box grows to the window. With shorter sides of 300 and 900 the ratio is 1/3, and a pinch of
    // 1.05 from zoom 1 gives 0.35.
    const double s = GlobeGeo::radiusFor(size()) / std::max(GlobeGeo::radiusFor(windowSize), 1e-9);
    m_zoom = m_zoom * scale * s;
    // Dividing by the scale rebases the pinch under way: its next update multiplies by about the
    // same scale and continues from the new zoom without a jump.
    m_pinchZoom = m_zoom / scale;
    m_minZoom = std::min(m_zoom, 1.0);
    m_full = true;
    emit fullChanged();
    repaint();
}

void LampGlobe::closeFull()
{
    if (!m_full)
        return;
    m_full = false;
    // The zoom and its limit are reset before the signal, so handlers see the settled state.
    // Longitude and tilt are kept.
    m_zoom = 1;
    m_zoomFrom.reset();
    m_zoomTo.reset();
    m_minZoom = 1;
    emit fullChanged();
    repaint();
}

void LampGlobe::mousePressEvent(QMouseEvent *event)
{
    pointerDown(event->position());
    scaleStart();
    m_lastMouse = event->position();
    // Escape arrives as a key event, which needs the focus.
    if (m_full)
        forceActiveFocus();
    event->accept();
}

void LampGlobe::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF delta = event->position() - m_lastMouse;
    m_lastMouse = event->position();
    // When the globe is not interactive only sideways movement is passed on, so vertical travel
    // neither turns it nor spoils a tap.
    if (m_interactive)
        scaleUpdate(1, 1, delta, event->position());
    else
        scaleUpdate(1, 1, QPointF(delta.x(), 0), event->position());
    event->accept();
}

void LampGlobe::mouseReleaseEvent(QMouseEvent *event)
{
    pointerUp();
    // scaleEnd() does nothing outside the full view, so the tap is decided here in that case.
    if (m_full) {
        scaleEnd();
    } else if (m_tapCandidate && m_travel < 18) {
        m_tapCandidate = false;
        tap(m_downAt);
    }
    event->accept();
}

// After losing the grab no release follows, and a count left above 0 would keep the next press
// from being a tap.
void LampGlobe::mouseUngrabEvent() { m_pointers = 0; }

void LampGlobe::wheelEvent(QWheelEvent *event)
{
    if (!m_full) {
        event->ignore(); // the page behind scrolls
        return;
    }
    // Pixel deltas, as touchpads send them, are taken as they are; otherwise a wheel notch of 120
    // units counts as 100. The sign is turned so that a positive dy zooms out.
    const double dy = !event->pixelDelta().isNull() ? -event->pixelDelta().y() : -event->angleDelta().y() * 100.0 / 120.0;
    wheel(dy, event->position());
    event->accept();
}

void LampGlobe::touchEvent(QTouchEvent *event)
{
    // Presses are counted before the gesture is worked out and releases after it. The focal point
    // is the mean of the fingers still down.
    const QList<QEventPoint> &points = event->points();
    for (const QEventPoint &p : points) {
        if (p.state() == QEventPoint::Pressed)
            pointerDown(p.position());
    }
    QPointF focal;
    int down = 0;
    for (const QEventPoint &p : points)
        if (p.state() != QEventPoint::Released) {
            focal += p.position();
            ++down;
        }
    if (down > 0)
        focal /= down;
    const auto spread = [&] {
        double sum = 0;
        for (const QEventPoint &p : points)
            if (p.state() != QEventPoint::Released)
                sum += std::hypot(p.position().x() - focal.x(), p.position().y() - focal.y());
        return down > 0 ? sum / down : 0.0;
    };
    // A finger added or lifted shifts the focal point and the spread by itself. Starting the
    // gesture afresh keeps that shift from being read as a drag or a pinch.
    if (event->type() == QEvent::TouchBegin || std::any_of(points.begin(), points.end(), [](const QEventPoint &p) {
            return p.state() == QEventPoint::Pressed || p.state() == QEventPoint::Released;
        })) {
        scaleStart();
        m_pinchStartDistance = spread();
        m_lastFocal = focal;
    } else if (down > 0) {
        const double distance = spread();
        // The scale compares the fingers' mean distance from the focal point with that at the
        // start: 150 against 100 gives 1.5. A single finger has no spread and keeps 1.
        const double scale = down >= 2 && m_pinchStartDistance > 0 ? distance / m_pinchStartDistance : 1;
        scaleUpdate(down, scale, focal - m_lastFocal, focal);
        m_lastFocal = focal;
    }
    for (const QEventPoint &p : points)
        if (p.state() == QEventPoint::Released)
            pointerUp();
    if (event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
        // scaleEnd() settles the zoom and the tap only at a count of 0.
        m_pointers = 0;
        if (m_full)
            scaleEnd();
        else if (m_tapCandidate && m_travel < 18)
            tap(m_downAt);
    }
    event->accept();
}

void LampGlobe::keyPressEvent(QKeyEvent *event)
{
    if (m_full && event->key() == Qt::Key_Escape) {
        closeFull();
        event->accept();
        return;
    }
    QQuickItem::keyPressEvent(event);
}

void LampGlobe::repaint()
{
    // The whole frame is built here at once, and updatePaintNode() merely copies it. Without data
    // or a box the previous frame stays.
    m_frameDirty = true;
    if (!m_data || !hasBox())
        return;
    GlobeFrameInput in;
    in.size = size();
    in.lon = m_lon;
    in.tilt = m_tilt;
    in.zoom = m_zoom;
    in.time = m_time;
    in.ignitions = m_ignitions;
    in.home = m_home;
    in.homeLit = m_homeLit;
    in.ripple = m_ripple;
    in.labels = m_labels;
    in.lamps = m_lamps;
    in.lite = m_lite;
    in.still = m_still;
    in.sprites = !m_eink;
    in.language = m_language;
    GlobeFrameBuilder builder(ink());
    builder.build(*m_data, in, m_frame);
    setClip(m_frame.clip);
    QVariantList texts;
    for (const GlobeText &t : m_frame.texts)
        texts << QVariantMap{{"x", t.at.x()}, {"y", t.at.y()}, {"text", t.text}, {"color", t.colour}, {"opacity", t.opacity}};
    // The texts are QML items, so they are announced only when they differ and are not rebuilt for
    // each frame.
    if (texts != m_texts) {
        m_texts = texts;
        emit textsChanged();
    }
    update();
}

QSGNode *LampGlobe::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    // Returning null takes the item out of the scene, and the old node has to be deleted here. Qt
    // blocks the GUI thread during this call, so m_frame can be read without a lock.
    if (m_frame.vertices.empty() || !window()) {
        delete old;
        return nullptr;
    }
    if (window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        // The software scene graph draws no custom geometry: the mesh is painted into an image.
        auto *node = static_cast<QSGImageNode *>(old);
        if (!node) {
            node = window()->createImageNode();
            // The node then frees the previous texture whenever a new frame sets another.
            node->setOwnsTexture(true);
        }
        // The image is made in device pixels, so the globe stays sharp on scaled displays while
        // painting still uses item coordinates.
        const qreal dpr = window()->effectiveDevicePixelRatio();
        QImage image((size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintGlobeFrame(painter, m_frame);
        painter.end();
        node->setTexture(window()->createTextureFromImage(image));
        node->setRect(boundingRect());
        return node;
    }
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        // Starts empty and is sized for each frame below. The 32-bit indices match the frame's
        // quint32 and allow more than 65,535 vertices.
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    QSGGeometry *geometry = node->geometry();
    geometry->allocate(int(m_frame.vertices.size()), int(m_frame.indices.size()));
    // The vertices are copied as raw bytes, so GlobeVertex has to keep the size and field order of
    // Qt's coloured point. Its premultiplied colours are what the vertex colour material expects.
    static_assert(sizeof(GlobeVertex) == sizeof(QSGGeometry::ColoredPoint2D));
    std::memcpy(geometry->vertexData(), m_frame.vertices.data(), m_frame.vertices.size() * sizeof(GlobeVertex));
    std::memcpy(geometry->indexData(), m_frame.indices.data(), m_frame.indices.size() * sizeof(quint32));
    // The node pointer is unchanged, so without this mark the renderer would keep drawing the old
    // mesh.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}
