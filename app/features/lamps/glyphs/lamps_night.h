#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QObject>
#include <qqmlregistration.h>

// The night look of the lamps and circles screens: whatever theme the rest of the application uses, they show
// in its dark theme built with the current accent. In e-ink mode, or when the application is dark already,
// every colour is the application's own. The night screens, their sheets and their own parts read their colours
// here instead of from AppColors (same names), and give the shared views that paint their own colours this
// object as their `colors`; entry cards on other screens keep the application's colours.
class LampsNight : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the night palette differs from the application's (neither e-ink nor a dark theme).
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor surfaceRaised READ surfaceRaised NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY changed)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentDim READ accentDim NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor paper READ paper CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool eink READ eink NOTIFY changed)
    // Material.Light (0) or Material.Dark (1), for the controls of a night screen.
    Q_PROPERTY(int materialTheme READ materialTheme NOTIFY changed)
public:
    explicit LampsNight(QObject *parent = nullptr);

    // The cached night theme: the application's dark theme for the current accent, built again only when the
    // accent differs from the one it was built with.
    static const AppTheme &_night();
    // How many times the night theme was built in this process.
    static int nightBuilds();

    bool active() const;
    // The palette the night screens draw with right now.
    AppColors colors() const;
    QColor background() const { return colors().background; }
    QColor surface() const { return colors().surface; }
    QColor surfaceRaised() const { return colors().surfaceRaised; }
    QColor text() const { return colors().text; }
    QColor textSecondary() const { return colors().textSecondary; }
    QColor textMuted() const { return colors().textMuted; }
    QColor hairline() const { return colors().hairline; }
    QColor border() const { return colors().border; }
    QColor accent() const;
    QColor accentDim() const;
    QColor accentText() const;
    QColor onAccent() const { return QColor::fromRgba(AppInk::onAccent); }
    QColor paper() const { return QColor::fromRgba(AppInk::paper); }
    QColor error() const { return QColor::fromRgba(AppInk::error); }
    bool dark() const;
    bool eink() const;
    int materialTheme() const { return dark() ? 1 : 0; }

signals:
    void changed();
};
