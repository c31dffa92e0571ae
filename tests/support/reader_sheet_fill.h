#pragma once

#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"
#include "support/run_task.h"
#include "support/sheet_sizes.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QQuickItem>

// Makes `theme` the reader theme and gives the fill of the sheets drawn over the reader in it.
inline QColor useReaderTheme(const char *theme)
{
    runTask(ReaderPrefsNotifier::instance().updatePrefs([theme](const ReaderPrefs &p) {
        ReaderPrefs next = p;
        next.theme = QString::fromLatin1(theme);
        return next;
    }));
    return ReaderTheme::sheetColorsForPrefs(ReaderPrefsNotifier::instance().state()).bg;
}

// What the popup is filled with: a sheet's fill, a dock panel's colour, or a full page's background.
inline QColor sheetFillOf(const QObject *popup)
{
    for (const char *name : {"fillColor", "panelColor", "backgroundColor"})
        if (const QVariant fill = popup->property(name); fill.isValid())
            return fill.value<QColor>();
    return {};
}

// The popup, opened in the theme whose fill is `opened`, shows that fill and takes the dark theme's once the
// reader theme turns dark.
inline ::testing::AssertionResult fillFollowsTheReaderTheme(const QObject *popup, const QColor &opened)
{
    if (sheetFillOf(popup) != opened)
        return ::testing::AssertionFailure() << "opened with " << sheetFillOf(popup).name().toStdString();
    const QColor dark = useReaderTheme("dark");
    if (dark == opened)
        return ::testing::AssertionFailure() << "the dark theme has the same fill";
    if (!waitUntil([&] { return sheetFillOf(popup) == dark; }))
        return ::testing::AssertionFailure() << "kept " << sheetFillOf(popup).name().toStdString();
    return ::testing::AssertionSuccess();
}
