/*
 * Keeps site icons by normalised host; storing and asking both go through hostKey(), so the two
 * spellings of a host meet.
 */
#include "features/library/presentation/providers/library_source_favicons.h"

LibrarySourceFavicons &LibrarySourceFavicons::instance()
{
    static LibrarySourceFavicons favicons;
    return favicons;
}

namespace {
QString hostKey(QString host)
{
    host = host.trimmed().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}
} // namespace

void LibrarySourceFavicons::setFavicons(QHash<QString, QString> byHost)
{
    QHash<QString, QString> keyed;
    for (auto it = byHost.cbegin(); it != byHost.cend(); ++it)
        if (!it.value().isEmpty())
            keyed.insert(hostKey(it.key()), it.value());
    if (keyed == m_byHost)
        return;
    m_byHost = std::move(keyed);
    // Raised before the signal, so bindings already read the new number.
    ++m_revision;
    emit changed();
}

QString LibrarySourceFavicons::of(const QString &host) const
{
    return m_byHost.value(hostKey(host));
}
