#pragma once

// The desktop's opener as a test sets it up on PATH: an xdg-open that writes down the address it was given and
// ends with `exitCode` (3 is what a bare desktop's xdg-open answers: it found no program), or none at all. PATH
// goes back to what it was when this ends.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <optional>

class FakeDesktopOpener
{
public:
    // Without an exit code, PATH names only an empty folder: there is no xdg-open.
    explicit FakeDesktopOpener(std::optional<int> exitCode) : m_path(qgetenv("PATH"))
    {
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
    ~FakeDesktopOpener() { qputenv("PATH", m_path); }
    FakeDesktopOpener(const FakeDesktopOpener &) = delete;
    FakeDesktopOpener &operator=(const FakeDesktopOpener &) = delete;

    // The address the opener was given, once it has run ("" before, or with no opener).
    QString handed() const
    {
        QFile file(m_dir.filePath(QStringLiteral("xdg-open.handed")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};
