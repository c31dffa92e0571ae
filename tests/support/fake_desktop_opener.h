#pragma once

// The desktop's opener as a test sets it up on PATH: an xdg-open that writes down the address it was given and
// ends with `exitCode` (3 is what a bare desktop's xdg-open answers: it found no program), or none at all. PATH
// goes back to what it was when this ends, and so do the browser variables the toolkit's own opener would try
// where there is no xdg-open (they are unset meanwhile).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <utility>

class FakeDesktopOpener
{
public:
    // Without an exit code, PATH names only an empty folder: there is no xdg-open.
    explicit FakeDesktopOpener(std::optional<int> exitCode) : m_path(qgetenv("PATH"))
    {
        for (const char *name : kBrowserVariables) {
            if (qEnvironmentVariableIsSet(name))
                m_browsers.append({name, qgetenv(name)});
            qunsetenv(name);
        }
        if (exitCode) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
            if (script.open(QIODevice::WriteOnly)) {
                script.write(QStringLiteral("#!/bin/sh\nprintf %s \"$1\" > \"$0.handed\"\n"
                                            "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit %1\n")
                                 .arg(*exitCode)
                                 .toUtf8());
                script.close();
                script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            }
        }
        qputenv("PATH", m_dir.path().toLocal8Bit());
    }
    ~FakeDesktopOpener()
    {
        qputenv("PATH", m_path);
        for (const auto &[name, value] : m_browsers)
            qputenv(name, value);
    }
    FakeDesktopOpener(const FakeDesktopOpener &) = delete;
    FakeDesktopOpener &operator=(const FakeDesktopOpener &) = delete;

    // The address the opener was given, once it has run ("" before, or with no opener).
    QString handed() const
    {
        QFile file(m_dir.filePath(QStringLiteral("xdg-open.handed")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    static constexpr const char *kBrowserVariables[] = {"BROWSER", "DEFAULT_BROWSER"};
    QTemporaryDir m_dir;
    QByteArray m_path;
    QList<std::pair<const char *, QByteArray>> m_browsers;
};
