#pragma once

#include <QObject>
#include <QPointer>

class AppRouter;
class ReaderPrefsNotifier;
class ReaderScreenHooks;

// While the reader is the screen in front, the window takes the reader's theme: one made from the sheet colours
// of the page (ReaderTheme::sheetColorsForPrefs), built once per colour set. Everything opened over the reader
// then matches the page, not the application's theme: the link confirmation, the term list and the rule
// editors, the theme sheets and pickers, the bars and the dialogs other areas raise. Leaving the reader gives
// the application's theme back, and so does a page pushed over the reader until it is popped.
class ReaderThemeScope : public QObject
{
    Q_OBJECT
public:
    static ReaderThemeScope &instance();
    // Follows the reader's presence and its settings from now on (start-up; again after the scope was made anew).
    void install();
    // Lends or takes back the theme for the present state.
    void apply();

private:
    using QObject::QObject;
    template <class Source, class Signal>
    void follow(QPointer<Source> &held, Source &source, Signal signal);
    QPointer<ReaderScreenHooks> m_hooks;
    QPointer<ReaderPrefsNotifier> m_prefs;
    QPointer<AppRouter> m_router;
};
