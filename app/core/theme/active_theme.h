#pragma once

#include "core/theme/app_theme.h"

#include <QObject>
#include <QVariantAnimation>

class QQuickWindow;

// The theme in force: follows the theme mode, the e-ink and black-dark switches, the accent and (in system
// mode) the system's light or dark look. It keeps the light/dark pair cached, and animates the shown palette
// over 200 ms when it changes (instantly in e-ink mode). The QML singletons AppColors and AppTheme read it.
class ActiveTheme : public QObject
{
    Q_OBJECT
public:
    static constexpr int changeDurationMs = 200;

    ActiveTheme();
    ~ActiveTheme() override;
    static ActiveTheme &instance();

    // The theme chosen for the current state (not interpolated).
    const AppTheme &theme() const { return m_theme; }
    // The palette drawn right now (between two palettes while a change animates).
    const AppColors &shownColors() const { return m_shown; }
    bool isDark() const { return m_theme.isDark(); }
    bool systemPrefersDark() const { return m_systemDark; }
    const AppThemePairCache &cache() const { return m_cache; }

    // For tests and platforms that report the system look themselves.
    void setSystemPrefersDark(bool dark);

    // A screen that fills the window lends its own theme while it shows (the reader: one made from its page's
    // colours), so that the bars, sheets and dialogs drawn over it match it rather than the chosen theme;
    // null gives the chosen theme back. The theme must outlive the loan.
    void lendTheme(const AppTheme *theme);
    const AppTheme *lentTheme() const { return m_lent; }

    // Keeps the window's own fill on the shown background, also through theme changes and loans: the title
    // strip has no fill of its own, and its caption glyphs take the shown theme's brightness.
    void paintWindow(QQuickWindow &window);

signals:
    // The chosen theme changed (mode, switch, accent or system look).
    void themeChanged();
    // The shown palette moved (every animation step).
    void colorsChanged();
    // The accent colours changed.
    void accentChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    static bool paletteLooksDark();

    AppThemePairCache m_cache;
    AppTheme m_theme;
    AppColors m_shown;
    AppColors m_from;
    QVariantAnimation m_animation;
    bool m_systemDark = true;
    QRgb m_lastAccent = 0;
    const AppTheme *m_lent = nullptr;
};
