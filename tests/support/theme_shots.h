#pragma once

#include "core/theme/active_theme.h"
#include "core/theme/theme_mode.h"

#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include "support/shot_directory.h"
#include "support/wait_until.h"

// Saves the window in the light and then the dark theme as "<folder>/<prefix>-<name>-<width>-<light|dark>.png".
// A change of theme fades the palette, so each picture waits for the fade to end before the settle time; a
// picture taken mid-fade shows both looks washed grey. Nothing happens, the theme included, unless screenshots
// are taken (shotsWanted()).
inline void saveThemeShots(QQuickWindow &window, const QString &folder, const QString &prefix, const QString &name, int width,
                           int settleMs = 150)
{
    if (!shotsWanted())
        return;
    for (auto mode : {AppThemeModeNotifier::Light, AppThemeModeNotifier::Dark}) {
        AppThemeModeNotifier::instance().setMode(mode);
        const ActiveTheme &theme = ActiveTheme::instance();
        EXPECT_TRUE(waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; }));
        QTest::qWait(settleMs);
        window.grabWindow().save(QStringLiteral("%1/%2-%3-%4-%5.png")
                                     .arg(folder, prefix, name)
                                     .arg(width)
                                     .arg(mode == AppThemeModeNotifier::Light ? QStringLiteral("light") : QStringLiteral("dark")));
    }
}

// The light and dark pictures, then the e-ink one as "<folder>/<prefix>-<name>-<width>-eink.png" (e-ink takes
// its palette at once, without the fade); e-ink is switched off again before it returns.
inline void saveThemeAndEinkShots(QQuickWindow &window, const QString &folder, const QString &prefix, const QString &name,
                                  int width, int settleMs = 150)
{
    if (!shotsWanted())
        return;
    saveThemeShots(window, folder, prefix, name, width, settleMs);
    AppEinkModeNotifier::instance().setEnabled(true);
    QTest::qWait(settleMs + 150);
    window.grabWindow().save(QStringLiteral("%1/%2-%3-%4-eink.png").arg(folder, prefix, name).arg(width));
    AppEinkModeNotifier::instance().setEnabled(false);
    const ActiveTheme &theme = ActiveTheme::instance();
    (void)waitUntil([&theme] { return theme.shownColors() == theme.theme().colors; });
}
