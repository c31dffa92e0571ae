#include "shared/components/cover_zoom.h"

#include "core/state/app_scope.h"
#include "core/state/qml_singleton.h"
#include "shared/components/component_rules.h"

#include <QDateTime>
#include <QEasingCurve>
#include <QQmlEngine>
#include <QTimer>
#include <algorithm>

namespace {
double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}
QRectF scaledAboutCentre(const QRectF &r, double k)
{
    const QPointF c = r.center();
    return QRectF(c.x() - r.width() * k / 2, c.y() - r.height() * k / 2, r.width() * k, r.height() * k);
}
QRectF lerpRect(const QRectF &a, const QRectF &b, double t)
{
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
                  a.height() + (b.height() - a.height()) * t);
}
} // namespace

QRectF coverZoomDragRect(QSizeF full, QPointF drag)
{
    const double w = full.width();
    const double f = w == 0 ? 0 : clamp01(drag.x() / w);
    const QPointF centre = QPointF(full.width() / 2, full.height() / 2) + 0.9 * drag;
    const QSizeF size = full * (1 - 0.22 * f);
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

bool coverZoomSwipeDismisses(double dragX, double width, double velocityX)
{
    const double fraction = width == 0 ? 0 : dragX / width;
    return fraction > 0.3 || velocityX > 650;
}

bool coverZoomNeedsSource(const CoverZoomFrameInput &in)
{
    const bool plain = in.animationsDisabled || in.quick;
    const bool settled = in.completed && !in.drag && !in.dismissRect;
    return !plain && !settled && !in.drag;
}

CoverZoomFrame coverZoomFrame(const CoverZoomFrameInput &in)
{
    const bool plain = in.animationsDisabled || in.quick;
    const bool instant = in.animationsDisabled;
    const double t = plain ? QEasingCurve(QEasingCurve::OutCubic).valueForProgress(clamp01(in.value)) : in.curved;
    const bool settled = in.completed && !in.drag && !in.dismissRect;
    const QRectF full(QPointF(0, 0), in.full);
    const double w = in.full.width(), h = in.full.height();

    CoverZoomFrame out;
    if (in.drag) {
        out.rect = coverZoomDragRect(in.full, *in.drag);
        out.radius = 28 * clamp01(w == 0 ? 0 : in.drag->x() / (0.08 * w));
    } else if (settled) {
        out.rect = full;
    } else if (plain && !in.dismissRect) {
        out.rect = instant ? full : full.translated(0, 24 * (1 - t));
        out.pageOpacity = clamp01(t);
    } else if (!in.source) {
        out.rect = scaledAboutCentre(in.dismissRect.value_or(full), 0.9 + 0.1 * t);
        out.radius = 28 * clamp01(1 - t);
        out.pageOpacity = clamp01(t);
    } else {
        out.usesSource = true;
        out.rect = lerpRect(*in.source, in.dismissRect.value_or(full), t);
        const double r0 = in.launchRadius.value_or(6);
        const double e = in.dismissRect ? 28 : 0;
        out.radius = r0 + (e - r0) * t;
        out.coverOpacity = standardEaseIn(clamp01(1 - in.value / 0.22));
    }
    out.radius = std::clamp(out.radius, 0.0, 64.0);
    out.pageScale = w == 0 ? 1 : std::max(out.rect.width() / w, out.rect.height() / h);
    if (in.drag)
        out.scrimAlpha = 0.28 * clamp01(1 - (w == 0 ? 0 : in.drag->x() / w));
    else if (!plain)
        out.scrimAlpha = 0.28 * clamp01(t);
    return out;
}

double CoverZoomRegistry::standardCurve(double value, bool closing)
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.2, 0.0), QPointF(0.0, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    const double v = clamp01(value);
    return closing ? 1 - curve.valueForProgress(1 - v) : curve.valueForProgress(v);
}

std::unique_ptr<CoverZoomRegistry> CoverZoomRegistry::create(AppScope &)
{
    return std::unique_ptr<CoverZoomRegistry>(new CoverZoomRegistry());
}

CoverZoomRegistry &CoverZoomRegistry::instance()
{
    return AppScope::instance().get<CoverZoomRegistry>();
}

CoverZoomRegistry *CoverZoomRegistry::create(QQmlEngine *, QJSEngine *)
{
    return qmlSingleton<CoverZoomRegistry>();
}

void CoverZoomRegistry::changed()
{
    // Covers re-evaluate after the current frame's work, never while it is being built.
    if (m_changePending)
        return;
    m_changePending = true;
    QTimer::singleShot(0, this, [this] {
        m_changePending = false;
        ++m_revision;
        emit revisionChanged();
    });
}

void CoverZoomRegistry::hold(const QString &tag, bool hidden)
{
    const int count = m_hidden.value(tag) + (hidden ? 1 : -1);
    if (count < 1)
        m_hidden.remove(tag);
    else
        m_hidden.insert(tag, count);
    changed();
}

void CoverZoomRegistry::registerSource(QQuickItem *source, const QString &tag)
{
    if (!source)
        return;
    unregisterSource(source);
    m_sources[tag].append(source);
    m_tagOf.insert(source, tag);
    changed();
}

void CoverZoomRegistry::unregisterSource(QQuickItem *source)
{
    const auto it = m_tagOf.find(source);
    if (it == m_tagOf.end())
        return;
    const QString tag = it.value();
    m_tagOf.erase(it);
    auto &list = m_sources[tag];
    list.removeIf([source](const QPointer<QQuickItem> &p) { return p.isNull() || p.data() == source; });
    if (list.isEmpty())
        m_sources.remove(tag);
    if (m_touched.value(tag).data() == source)
        m_touched.remove(tag);
    changed();
}

void CoverZoomRegistry::touch(QQuickItem *source)
{
    const auto it = m_tagOf.constFind(source);
    if (it == m_tagOf.constEnd())
        return;
    m_touched.insert(it.value(), source);
    changed();
}

bool CoverZoomRegistry::isHidden(QQuickItem *source) const
{
    const auto it = m_tagOf.constFind(source);
    if (it == m_tagOf.constEnd() || m_hidden.value(it.value()) < 1)
        return false;
    const QQuickItem *touched = m_touched.value(it.value()).data();
    return !touched || touched == source;
}

std::optional<QRectF> CoverZoomRegistry::sceneRectOf(QQuickItem *item)
{
    if (!item || !item->window() || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
        return std::nullopt;
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

QQuickItem *CoverZoomRegistry::visibleSource(const QString &tag, const QRectF &area) const
{
    const auto overlaps = [&area](const QRectF &r) {
        return r.right() > area.left() && area.right() > r.left() && r.bottom() > area.top()
               && area.bottom() > r.top();
    };
    if (QQuickItem *touched = m_touched.value(tag).data()) {
        if (const auto r = sceneRectOf(touched); r && overlaps(*r))
            return touched;
    }
    for (const QPointer<QQuickItem> &source : m_sources.value(tag)) {
        if (const auto r = sceneRectOf(source.data()); r && overlaps(*r))
            return source.data();
    }
    return nullptr;
}

QRectF CoverZoomRegistry::rectOf(const QString &tag, const QRectF &area) const
{
    QQuickItem *source = visibleSource(tag, area);
    return source ? *sceneRectOf(source) : QRectF();
}

void CoverZoomRegistry::launch(const QString &tag, const QRectF &rect, double radius, QQuickItem *cover)
{
    m_launches.insert(tag, Launch{rect, radius, cover, QDateTime::currentMSecsSinceEpoch()});
}

QVariantMap CoverZoomRegistry::takeLaunch(const QString &tag)
{
    const auto it = m_launches.constFind(tag);
    if (it == m_launches.constEnd())
        return {};
    const Launch launch = it.value();
    m_launches.erase(it);
    if (QDateTime::currentMSecsSinceEpoch() - launch.at > 1000)
        return {};
    return QVariantMap{{QStringLiteral("rect"), launch.rect},
                       {QStringLiteral("radius"), launch.radius},
                       {QStringLiteral("cover"), QVariant::fromValue<QObject *>(launch.cover.data())}};
}

QVariantMap CoverZoomRegistry::frame(const QVariantMap &m) const
{
    CoverZoomFrameInput in;
    in.full = QSizeF(m.value(QStringLiteral("width")).toDouble(), m.value(QStringLiteral("height")).toDouble());
    in.value = m.value(QStringLiteral("value")).toDouble();
    in.curved = m.value(QStringLiteral("curved"), in.value).toDouble();
    in.animationsDisabled = m.value(QStringLiteral("animationsDisabled")).toBool();
    in.quick = m.value(QStringLiteral("quick")).toBool();
    in.completed = m.value(QStringLiteral("completed")).toBool();
    if (m.value(QStringLiteral("dragging")).toBool())
        in.drag = QPointF(m.value(QStringLiteral("dragX")).toDouble(), m.value(QStringLiteral("dragY")).toDouble());
    const QRectF dismiss = m.value(QStringLiteral("dismissRect")).toRectF();
    if (!dismiss.isEmpty())
        in.dismissRect = dismiss;
    const QRectF source = m.value(QStringLiteral("source")).toRectF();
    if (!source.isEmpty())
        in.source = source;
    if (m.contains(QStringLiteral("launchRadius")))
        in.launchRadius = m.value(QStringLiteral("launchRadius")).toDouble();
    const CoverZoomFrame f = coverZoomFrame(in);
    return QVariantMap{{QStringLiteral("x"), f.rect.x()},
                       {QStringLiteral("y"), f.rect.y()},
                       {QStringLiteral("width"), f.rect.width()},
                       {QStringLiteral("height"), f.rect.height()},
                       {QStringLiteral("radius"), f.radius},
                       {QStringLiteral("pageOpacity"), f.pageOpacity},
                       {QStringLiteral("coverOpacity"), f.coverOpacity},
                       {QStringLiteral("pageScale"), f.pageScale},
                       {QStringLiteral("scrimAlpha"), f.scrimAlpha}};
}
