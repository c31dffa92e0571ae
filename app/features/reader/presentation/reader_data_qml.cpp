#include "features/reader/presentation/reader_data_qml.h"

#include "core/state/qml_singleton.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QQmlEngine>

extern void qml_register_types_Velmora_Reader_Data();

ReaderSession::ReaderSession(QObject *parent) : QObject(parent) {}

ReaderSession::~ReaderSession() = default;

void ReaderSession::setFamilyKey(const QString &key)
{
    if (key == m_familyKey)
        return;
    m_familyKey = key;
    reacquire();
}

void ReaderSession::setInitialIndex(int index)
{
    if (index == m_initialIndex)
        return;
    m_initialIndex = index;
    reacquire();
}

void ReaderSession::reacquire()
{
    std::shared_ptr<ReaderNotifier> next;
    if (!m_familyKey.isEmpty())
        next = ReaderNotifiers::instance().acquire(m_familyKey, m_initialIndex);
    if (next) // the engine reads it through this holder and must never delete it
        QQmlEngine::setObjectOwnership(next.get(), QQmlEngine::CppOwnership);
    m_notifier = std::move(next);
    emit notifierChanged();
}

void registerReaderDataQml()
{
    const char *uri = "Velmora.Reader.Data";
    qml_register_types_Velmora_Reader_Data();
    qmlRegisterSingletonType<ReaderPrefsNotifier>(uri, 1, 0, "ReaderPrefsNotifier",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton<ReaderPrefsNotifier>(); });
    qmlRegisterUncreatableType<ReaderNotifier>(uri, 1, 0, "ReaderNotifier",
                                               QStringLiteral("held through a ReaderSession"));
    qmlRegisterType<ReaderSession>(uri, 1, 0, "ReaderSession");
}
