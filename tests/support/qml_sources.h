#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>
#include <functional>

// Calls `visit` with the path and the text of every QML file under `root` (the app's sources), in no set order.
inline void forEachQmlSource(const QString &root, const std::function<void(const QString &path, const QString &text)> &visit)
{
    QDirIterator it(root, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            visit(path, QString::fromUtf8(file.readAll()));
    }
}
