/*
 * Connects speed reading to the reader screen: it registers the QML types, installs handlers in
 * the reader's hooks and opens the stage as an overlay item on the screen. A handler takes the
 * controller out of its context map and calls openRsvpOverReader, which finds the hosting item,
 * opens a session and creates the overlay around it. A property on the host marks the open overlay
 * and allows one at a time; the session's closed signal clears it and removes the overlay.
 */
#include "features/reader/rsvp/views/rsvp_views_qml.h"

#include "core/logging/log.h"
#include "core/state/app_scope.h"
#include "features/reader/rsvp/rsvp_document.h"
#include "features/reader/rsvp/views/reader_rsvp_session.h"
#include "features/reader/screen/reader_screen_controller.h"
#include "features/reader/screen/reader_screen_seams.h"
#include "features/tts/domain/language_detection.h"
#include "shared/components/qml_opener.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

// Qt generates this function for the QML module, named after its URI with underscores for the
// dots. It must be declared outside the unnamed namespace below, or the name would mean a
// different, undefined function.
extern void qml_register_types_Velmora_Reader_Rsvp();

namespace {

const char *kOverlayKey = "velmoraRsvpOverlay";

QQuickItem *screenItemOf(QObject *screen)
{
    // The controller is no visual item itself, so the search starts at its parent and takes the
    // nearest QQuickItem above it; a null screen gives null.
    for (QObject *o = screen ? screen->parent() : nullptr; o; o = o->parent())
        if (auto *item = qobject_cast<QQuickItem *>(o))
            return item;
    return nullptr;
}

} // namespace

bool openRsvpOverReader(ReaderScreenController *screen, std::optional<int> startOffset)
{
    QQuickItem *host = screenItemOf(screen);
    QQmlEngine *engine = host ? qmlEngine(host) : nullptr;
    // The order matters: a null screen has no host, so the dereference is reached only with a real
    // controller.
    if (!host || !engine || !ReaderRsvpSession::available(*screen))
        return false;
    if (host->property(kOverlayKey).value<QObject *>())
        return false;
    // The session has no parent until the overlay exists, so each early return from here on must
    // delete it.
    auto *session = new ReaderRsvpSession(*screen, AppScope::instance().clock());
    if (!session->open(startOffset)) {
        delete session;
        return false;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Reader/Rsvp/qml/RsvpOverlay.qml")));
    if (!component.isReady()) {
        logLine(QStringLiteral("Rsvp"), QStringLiteral("stage: ") + component.errorString());
        delete session;
        return false;
    }
    // The session goes in as an initial property so that the overlay's bindings already find it
    // when they first run.
    QObject *overlay = component.createWithInitialProperties({{QStringLiteral("session"), QVariant::fromValue<QObject *>(session)}},
                                                             qmlContext(host));
    auto *item = qobject_cast<QQuickItem *>(overlay);
    // Reached when creation failed and also when the root object is not a visual item; deleting a
    // null overlay does nothing.
    if (!item) {
        logLine(QStringLiteral("Rsvp"), QStringLiteral("stage: ") + component.errorString());
        delete overlay;
        delete session;
        return false;
    }
    // Ownership runs host, overlay, session, so destroying the reader screen takes the other two
    // with it. setParent settles lifetime, while setParentItem puts the overlay into the visual
    // scene; both are needed.
    session->setParent(item);
    item->setParent(host);
    item->setParentItem(host);
    host->setProperty(kOverlayKey, QVariant::fromValue<QObject *>(item));
    QPointer<QQuickItem> hostGuard(host);
    // The mark is cleared first so that the stage can be opened again, then keyboard focus returns
    // to the reader. The guard is null once the host is gone.
    QObject::connect(session, &ReaderRsvpSession::closed, item, [item, hostGuard] {
        if (hostGuard) {
            hostGuard->setProperty(kOverlayKey, QVariant());
            hostGuard->forceActiveFocus();
        }
        // Deferred because the session, a child of this item, is still emitting the signal;
        // deleting at once would destroy the sender in mid-call.
        item->deleteLater();
    });
    return true;
}

void registerReaderRsvpQml()
{
    qml_register_types_Velmora_Reader_Rsvp();
    installRsvpIntoReader();
}

void installRsvpIntoReader()
{
    setRsvpLanguageDetector([](const QString &text) -> std::optional<QString> {
        const std::optional<DetectedLanguage> found = detectTextLanguage(text);
        return found ? std::optional<QString>(found->code) : std::nullopt;
    });
    ReaderScreenHooks &hooks = ReaderScreenHooks::instance();
    // A check that is already installed stays in place, while the action handlers below are set on
    // every call.
    if (!hooks.speedReadingOffered)
        hooks.speedReadingOffered.install([](QObject *screen) {
            auto *reader = qobject_cast<ReaderScreenController *>(screen);
            return reader && ReaderRsvpSession::available(*reader);
        });
    hooks.setActionHandler(QStringLiteral("rsvp"), [](const QVariantMap &context) {
        openRsvpOverReader(qobject_cast<ReaderScreenController *>(context.value(QStringLiteral("controller")).value<QObject *>()),
                           std::nullopt);
    });
    // The bar's speed-read chip held or right-clicked: the settings sheet without a running player.
    hooks.setActionHandler(QStringLiteral("rsvpSettings"), [](const QVariantMap &context) {
        // The snippet's open() copies the controller's colours before it shows the sheet, or an
        // empty object when the context has no controller.
        callQmlOpener(context, "velmoraRsvpSettingsOpener",
                      QByteArrayLiteral("import QtQuick\nimport Velmora.Components\nimport Velmora.Theme\n"
                                        "import Velmora.Reader.Rsvp\nQtObject {\n  id: opener\n"
                                        "  property var colors: ({})\n"
                                        "  property Component sheet: Component { RsvpSettingsSheet { readerColors: opener.colors } }\n"
                                        "  function open(host, c) {\n"
                                        "    opener.colors = c.controller ? c.controller.colors : ({})\n"
                                        "    Sheets.showStripAwareSheet(host, sheet, { backgroundColor: AppColors.surface,"
                                        " isScrollControlled: true })\n  }\n}\n"),
                      "open", QStringLiteral("Rsvp"));
    });
    hooks.setActionHandler(QStringLiteral("selectionSpeedRead"), [](const QVariantMap &context) {
        // The offset counts within the chapter the text was selected in. If the screen has since
        // moved on, say from chapter 4 to 5, it would point at unrelated text, so the request is
        // dropped.
        auto *screen = qobject_cast<ReaderScreenController *>(context.value(QStringLiteral("controller")).value<QObject *>());
        if (!screen || context.value(QStringLiteral("chapterIdx")).toInt() != screen->chapterIdx())
            return;
        openRsvpOverReader(screen, context.value(QStringLiteral("offset")).toInt());
    });
}
