#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTest>

// The view tests' screenshots are for a person to look at; no test asserts on them. They are taken only when
// VELMORA_TEST_SHOTS is set to anything but 0 (a CI run leaves it unset): the grab and the PNG it is written to
// cost seconds a program, and the waits that let a picture settle cost more. A grab that a test reads pixels
// from is not a screenshot and stays outside these helpers.
inline bool shotsWanted()
{
    const QByteArray value = qgetenv("VELMORA_TEST_SHOTS");
    return !value.isEmpty() && value != "0";
}

// Where a view test writes its screenshots: the folder the environment variable names, else the given folder
// beside the test program. Made when missing, and only when screenshots are taken.
inline QString shotDirectory(const char *environmentVariable, const QString &defaultFolder)
{
    const QString dir = qEnvironmentVariableIsSet(environmentVariable)
                            ? qEnvironmentVariable(environmentVariable)
                            : QCoreApplication::applicationDirPath() + QLatin1Char('/') + defaultFolder;
    if (shotsWanted())
        QDir().mkpath(dir);
    return dir;
}

// The wait that lets a picture settle (an entrance, a fade, a scroll) before it is taken; no wait when none is.
// Only for a wait that nothing but the picture needs: one that a later check relies on stays a wait or a
// QTest::qWaitFor on its condition.
inline void settleForShot(int ms)
{
    if (shotsWanted())
        QTest::qWait(ms);
}

// Grabs `window` (a QQuickWindow, a QWidget or anything with grabWindow() or grab()) into the picture at `path`
// when screenshots are taken.
template <typename Window>
void saveShot(Window &window, const QString &path)
{
    if (!shotsWanted())
        return;
    if constexpr (requires { window.grabWindow(); })
        window.grabWindow().save(path);
    else
        window.grab().save(path);
}
