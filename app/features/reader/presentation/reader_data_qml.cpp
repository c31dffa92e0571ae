/*
 * Gives QML its access to readers and reader fonts. A ReaderSession turns each change of family
 * key or index into one reacquire, which fetches the shared reader and chapter list, adds a
 * progress watch where one applies, and then announces them with a single signal. ReaderFontsQml
 * answers questions about the font choices, and creating it installs the faces.
 * registerReaderDataQml has to run before QML that imports the module is loaded.
 */
#include "features/reader/presentation/reader_data_qml.h"

#include "core/state/qml_singleton.h"
#include "features/reader/data/custom_font_registry.h"
#include "features/reader/domain/reader_fonts.h"
#include "features/reader/domain/reader_theme.h"
#include "features/reader/presentation/providers/custom_fonts_notifier.h"
#include "features/reader/presentation/providers/reader_chapter_list.h"
#include "features/reader/presentation/providers/reader_notifier.h"
#include "features/reader/presentation/providers/reader_prefs_notifier.h"

#include <QQmlEngine>

// Qt's QML build tooling generates this function and names it after the module URI, with the dots
// turned into underscores.
extern void qml_register_types_Velmora_Reader_Data();

ReaderSession::ReaderSession(QObject *parent) : QObject(parent) {}

// Defaulted here rather than in the header, where ReadingProgressWatch is only forward declared
// and unique_ptr could not delete it.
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
    // The new objects are fetched while the members still hold the old ones, so a chapter list
    // shared under an unchanged key stays alive when only the index changes.
    std::shared_ptr<ReaderNotifier> next;
    std::shared_ptr<ReaderChapterList> list;
    std::unique_ptr<ReadingProgressWatch> progress;
    // An empty key leaves all three null, and the assignments below then let go of whatever was
    // held.
    if (!m_familyKey.isEmpty()) {
        next = ReaderNotifiers::instance().acquire(m_familyKey, m_initialIndex);
        list = ReaderChapterList::acquire(m_familyKey);
        if (!m_familyKey.startsWith(QLatin1String("book:")))
            progress = std::make_unique<ReadingProgressWatch>(m_familyKey);
    }
    // The engine reads them through this holder and must never delete them.
    for (QObject *object : {static_cast<QObject *>(next.get()), static_cast<QObject *>(list.get()),
                            static_cast<QObject *>(progress.get())}) {
        if (object)
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    }
    m_notifier = std::move(next);
    m_chapterList = std::move(list);
    m_progress = std::move(progress);
    // The session's properties all notify through this signal, so it waits until the three members
    // are replaced; otherwise a binding could read a new reader beside an old list.
    emit notifierChanged();
}

ReaderFontsQml::ReaderFontsQml(QObject *parent) : QObject(parent)
{
    prepareReaderFonts();
}

QVariantList ReaderFontsQml::builtIn() const
{
    QVariantList out;
    for (const ReaderFont &font : readerFonts()) {
        out.append(QVariantMap{{QStringLiteral("key"), font.key},
                               {QStringLiteral("label"), font.label},
                               {QStringLiteral("family"), font.family},
                               {QStringLiteral("previewWeight"), font.previewWeight},
                               {QStringLiteral("previewSize"), font.previewSize}});
    }
    return out;
}

QStringList ReaderFontsQml::webFamilies() const
{
    return webFontFamilies();
}

bool ReaderFontsQml::isChosen(const QString &key, const QString &fontFamily) const
{
    for (const ReaderFont &font : readerFonts()) {
        if (font.key == key)
            return readerFontChosen(font, fontFamily);
    }
    // A key outside the built-in list is never chosen, whatever fontFamily holds.
    return false;
}

QString ReaderFontsQml::bodyFamily(const QString &fontFamily) const
{
    return ReaderTheme::baseStyleFor(fontFamily).family;
}

void prepareReaderFonts()
{
    // registerReaderDataQml installs the lookup as well, so installLookup has to bear repeated
    // calls.
    CustomFontRegistry::installLookup();
    installReaderFontFallbacks();
}

void registerReaderDataQml()
{
    // Only the imported-font lookup: the bundled faces wait for their first use.
    CustomFontRegistry::installLookup();
    const char *uri = "Velmora.Reader.Data";
    qml_register_types_Velmora_Reader_Data();
    qmlRegisterSingletonType<ReaderPrefsNotifier>(uri, 1, 0, "ReaderPrefsNotifier",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton<ReaderPrefsNotifier>(); });
    qmlRegisterUncreatableType<ReaderNotifier>(uri, 1, 0, "ReaderNotifier",
                                               QStringLiteral("held through a ReaderSession"));
    qmlRegisterType<ReaderSession>(uri, 1, 0, "ReaderSession");
    qmlRegisterUncreatableType<ReaderChapterList>(uri, 1, 0, "ReaderChapterList",
                                                  QStringLiteral("held through a ReaderSession"));
    qmlRegisterUncreatableType<ReadingProgressWatch>(uri, 1, 0, "ReadingProgressWatch",
                                                     QStringLiteral("held through a ReaderSession"));
    qmlRegisterSingletonType<CustomFontsNotifier>(uri, 1, 0, "CustomFontsNotifier",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton<CustomFontsNotifier>(); });
    qmlRegisterSingletonType<CustomFontRegistry>(uri, 1, 0, "CustomFontRegistry",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return qmlSingleton<CustomFontRegistry>(); });
    // The factory runs when QML first uses ReaderFonts, so the bundled faces are installed then;
    // the engine owns the object it returns.
    qmlRegisterSingletonType<ReaderFontsQml>(uri, 1, 0, "ReaderFonts",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new ReaderFontsQml(); });
}
