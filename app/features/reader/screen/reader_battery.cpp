/*
 * Reads the battery over D-Bus and draws a small battery glyph. ReaderBattery asks its backend for
 * the level at once, every 60 seconds and after each state report; the answer comes back as a
 * signal, and changed fires when the level differs or a state report arrives. Level and state
 * travel separately: the level comes from read, the state from PropertiesChanged. The glyph knows
 * nothing of ReaderBattery and repaints when one of its own properties changes.
 */
#include "features/reader/screen/reader_battery.h"
#include "shared/components/painted_texture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

const QString kService = QStringLiteral("org.freedesktop.UPower");
const QString kPath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString kDevice = QStringLiteral("org.freedesktop.UPower.Device");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

ReaderBatteryBackend::State stateOf(uint upowerState)
{
    switch (upowerState) {
    case 1: // charging
    case 5: // pending charge
        return ReaderBatteryBackend::State::charging;
    case 4:
        return ReaderBatteryBackend::State::full;
    case 2: // discharging
    case 3: // empty
    case 6: // pending discharge
        return ReaderBatteryBackend::State::discharging;
    // Numbers outside 1 to 6 become unknown, which charging() treats as not charging.
    default:
        return ReaderBatteryBackend::State::unknown;
    }
}

// The system's combined battery as UPower shows it. A display device that is absent or not a battery (a
// desktop machine) reads as a failure, so the band shows the clock alone.
class UPowerBatteryBackend final : public ReaderBatteryBackend
{
    Q_OBJECT
public:
    UPowerBatteryBackend()
    {
        // The string-based connection needs onPropertiesChanged to stay a slot whose parameter
        // types match this signature; a mismatch shows only at run time.
        QDBusConnection::systemBus().connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                             SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }

    void read() override
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
        call << kDevice;
        // The call does not block the interface; without a reply in 5 seconds it finishes as an
        // error and ends in readFailed.
        auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(call, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QVariantMap> reply = *w;
            if (reply.isError()) {
                emit readFailed();
                return;
            }
            const QVariantMap props = reply.value();
            // A missing property reads as false or 0 here, so an incomplete reply also fails.
            const bool battery = props.value(QStringLiteral("IsPresent")).toBool()
                                 && props.value(QStringLiteral("Type")).toUInt() == 2;
            bool ok = false;
            const double percent = props.value(QStringLiteral("Percentage")).toDouble(&ok);
            if (!battery || !ok || !std::isfinite(percent)) {
                emit readFailed();
                return;
            }
            // The percentage may carry a fraction: 79.6 becomes 80.
            emit levelRead(int(std::lround(std::clamp(percent, 0.0, 100.0))));
        });
    }

public slots:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        // Reports of a changed percentage alone are passed over; the next timed read picks the new
        // level up.
        if (interface != kDevice || !changed.contains(QStringLiteral("State")))
            return;
        emit stateChanged(stateOf(changed.value(QStringLiteral("State")).toUInt()));
    }
};

} // namespace

std::unique_ptr<ReaderBatteryBackend> ReaderBatteryBackend::makeDefault()
{
    if (auto &f = factory())
        return f();
    return std::make_unique<UPowerBatteryBackend>();
}

std::function<std::unique_ptr<ReaderBatteryBackend>()> &ReaderBatteryBackend::factory()
{
    static std::function<std::unique_ptr<ReaderBatteryBackend>()> f;
    return f;
}

ReaderBattery::ReaderBattery(QObject *parent) : QObject(parent), m_backend(ReaderBatteryBackend::makeDefault())
{
    connect(m_backend.get(), &ReaderBatteryBackend::levelRead, this, [this](int percent) {
        // The level starts at -1, so even a first reading of 0 counts as a change.
        if (percent == m_level)
            return;
        m_level = percent;
        emit changed();
    });
    // A failed read keeps what was known (none at first).
    connect(m_backend.get(), &ReaderBatteryBackend::stateChanged, this, [this](ReaderBatteryBackend::State s) {
        m_state = s;
        emit changed();
        refresh();
    });
    m_timer.setInterval(60'000);
    connect(&m_timer, &QTimer::timeout, this, &ReaderBattery::refresh);
    m_timer.start();
    // Comes after the connections, so a backend that answers inside read is heard too.
    refresh();
}

bool ReaderBattery::charging() const
{
    return m_state == ReaderBatteryBackend::State::charging || m_state == ReaderBatteryBackend::State::full;
}

void ReaderBattery::refresh()
{
    m_backend->read();
}

ReaderBatteryGlyph::ReaderBatteryGlyph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(24, 12);
    connect(this, &ReaderBatteryGlyph::glyphChanged, this, [this] { update(); });
}

void ReaderBatteryGlyph::setLevel(double v)
{
    if (v == m_level)
        return;
    m_level = v;
    emit glyphChanged();
}

void ReaderBatteryGlyph::setOutlineColor(const QColor &c)
{
    if (c == m_outline)
        return;
    m_outline = c;
    emit glyphChanged();
}

void ReaderBatteryGlyph::setFillColor(const QColor &c)
{
    if (c == m_fill)
        return;
    m_fill = c;
    emit glyphChanged();
}

void ReaderBatteryGlyph::setCharging(bool on)
{
    if (on == m_charging)
        return;
    m_charging = on;
    emit glyphChanged();
}

double ReaderBatteryGlyph::chargeWidth(double w, double level)
{
    const double bw = w - 3;
    // The level is a fraction, not a percentage: 50 would clamp to 1 and fill the bar. NaN and
    // infinity give an empty bar.
    const double fraction = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    // The bar keeps 2.2 from the body's edge on both sides. With w = 24 the body is 21 wide and
    // the full bar 16.6; level 0.5 gives 8.3, while 0.03 gives 0.498 and is not drawn.
    const double width = (bw - 4.4) * fraction;
    return width > 0.5 ? width : 0;
}

QSGNode *ReaderBatteryGlyph::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    return paintIntoTexture(*this, oldNode);
}

void ReaderBatteryGlyph::paint(QPainter *p)
{
    const double w = width();
    const double h = height();
    const double bw = w - 3;
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(m_outline, 1.2));
    p->setBrush(Qt::NoBrush);
    // The outline is inset by half the 1.2 pen, so its stroke stays within the canvas.
    p->drawRoundedRect(QRectF(QPointF(0.6, 0.6), QPointF(bw - 0.6, h - 0.6)), 2.5, 2.5);
    p->setPen(Qt::NoPen);
    p->setBrush(m_outline);
    p->drawRoundedRect(QRectF(bw + 0.5, h / 4, 2, h / 2), 1, 1);
    if (const double cw = chargeWidth(w, m_level); cw > 0) {
        p->setBrush(m_fill);
        p->drawRoundedRect(QRectF(2.2, 2.2, cw, h - 4.4), 1.2, 1.2);
    }
    if (m_charging) {
        const double cx = bw / 2;
        const double cy = h / 2;
        QPainterPath bolt;
        // The bolt is point-symmetric about the body's centre, and its offsets are fixed, so it
        // keeps its size on a larger canvas. Drawn last, it lies over the charge bar.
        bolt.moveTo(cx + 1.6, cy - 4);
        bolt.lineTo(cx - 2.6, cy + 0.6);
        bolt.lineTo(cx - 0.2, cy + 0.6);
        bolt.lineTo(cx - 1.6, cy + 4);
        bolt.lineTo(cx + 2.6, cy - 0.6);
        bolt.lineTo(cx + 0.2, cy - 0.6);
        bolt.closeSubpath();
        p->setBrush(m_outline);
        p->drawPath(bolt);
    }
}

#include "reader_battery.moc"
