#pragma once

class QObject;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

// Popups shown on a window's overlay are not below the root item, so the control theme the root item sets
// (Material theme, accent, primary, foreground, background) never reaches them: they take the window's own,
// which is the style's default unless something gives the window one.
//
// windowControlTheme gives `window` its own theme object; made before anything is created in the window, every
// popup finds it as it is made. followControlTheme then keeps it equal to `themed`'s (the root item) as that
// one changes (light and dark, accent colours).
QObject *windowControlTheme(QQmlEngine &engine, QQuickWindow &window);
void followControlTheme(QObject *windowTheme, QQuickItem &themed);
