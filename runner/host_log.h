#pragma once

#include <QString>
#include <cstdio>

// The host writes its few lines in the application's "[Tag] message" form, on stderr.
inline void hostLog(const QString &message)
{
    const QByteArray line = QByteArrayLiteral("[velmora] ") + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}
