#pragma once

// The cosmetics CDN on loopback https for view tests: each avatar of the bundled sets has art of its own (its
// emoji on a disc washed in a colour of its own, with a spark going round, four frames of 120 ms, animated
// WebP), downloaded and decoded as in the application. Needs an application scope; trusts the fake's
// certificate while it lives.

#include "core/config/preference_store.h"
#include "core/network/service_endpoints.h"
#include "core/state/app_scope.h"
#include "features/cosmetics/caches/avatar_art_cache.h"
#include "features/cosmetics/data/cosmetic_ids.h"
#include "features/cosmetics/painting/avatar_art.h"
#include "support/animated_webp.h"
#include "support/https_fake.h"
#include "support/wait_until.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>

inline QByteArray avatarArtFor(const QString &id, const QString &emoji)
{
    const int side = 96;
    const QColor hue = QColor::fromHsv(int(qHash(id) % 360), 150, 235);
    QList<QImage> frames;
    for (int step = 0; step < 4; ++step) {
        QImage frame(side, side, QImage::Format_ARGB32);
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        QRadialGradient wash(QPointF(side * 0.35, side * 0.3), side * 0.75);
        wash.setColorAt(0, hue.lighter(140));
        wash.setColorAt(1, hue.darker(130));
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawEllipse(QRectF(0, 0, side, side));
        QFont font;
        font.setPixelSize(int(side * 0.5));
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, side * 0.04 * (step % 2), side, side), Qt::AlignCenter, emoji);
        const double angle = step * M_PI / 2 - M_PI / 4;
        const QPointF spark(side / 2 + std::cos(angle) * side * 0.36, side / 2 + std::sin(angle) * side * 0.36);
        p.setBrush(Qt::white);
        p.drawEllipse(spark, side * 0.06, side * 0.06);
        frames.append(frame);
    }
    return animatedWebp(frames, {120, 120, 120, 120});
}

class AvatarArtCdn
{
public:
    AvatarArtCdn()
    {
        QSslConfiguration::setDefaultConfiguration(m_cdn.trusting());
        AppScope::instance().prefs().setString(ServiceEndpoints::kCosmeticsCdnKey, m_cdn.url(QString()));
        AvatarArtCache::instance().files().setDirectory(m_work.path() + QStringLiteral("/cosmeticsArt"));
        const CosmeticIds &ids = cosmeticIds();
        for (const QString &setId : ids.sets.order)
            for (const QString &id : ids.sets.values.value(setId))
                m_cdn.bodies.insert(QStringLiteral("/cosmetics/avatars/%1/1.webp").arg(id),
                                    avatarArtFor(id, ids.emoji.values.value(id)));
    }
    ~AvatarArtCdn() { QSslConfiguration::setDefaultConfiguration(m_previousSsl); }
    AvatarArtCdn(const AvatarArtCdn &) = delete;
    AvatarArtCdn &operator=(const AvatarArtCdn &) = delete;

    // Waits until every avatar art of the window that has an address shows its frames.
    static bool shown(QQuickWindow &window)
    {
        return waitUntil([&] {
            const QList<AvatarArt *> arts = artsUnder(window.contentItem());
            return std::all_of(arts.begin(), arts.end(), [](AvatarArt *a) { return a->url().isEmpty() || a->ready(); });
        });
    }

private:
    static QList<AvatarArt *> artsUnder(QQuickItem *root)
    {
        QList<AvatarArt *> out;
        if (auto *art = qobject_cast<AvatarArt *>(root))
            out.append(art);
        for (QQuickItem *child : root->childItems())
            out += artsUnder(child);
        return out;
    }

    QSslConfiguration m_previousSsl = QSslConfiguration::defaultConfiguration();
    QTemporaryDir m_work;
    HttpsFake m_cdn{m_work.path()};
};
