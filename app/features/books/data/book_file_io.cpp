#include "features/books/data/book_file_io.h"

#include <QFile>

QByteArray readBookFile(const QString &path, qint64 maxBytes, const std::function<void()> &tooLarge)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw BookFileError(QStringLiteral("cannot open %1: %2").arg(path, f.errorString()).toStdString());
    if (f.size() > maxBytes)
        tooLarge();
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw BookFileError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()).toStdString());
    return bytes;
}
