#pragma once

#include "features/reader/screen/reader_screen_seams.h"

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

enum class ReaderAction;
struct ReaderPrefs;

// The bar actions of one reader screen: which the work offers (by kind), the user's chosen ones among them in
// stored order, why one cannot run for the shown chapter, and running them. The chapter list, the display
// settings, listening and the download sheet are the screen's own; every other action runs the handler
// another area installed in the reader hooks, given the screen's context. The screen lends what it shows and
// those four, so every rule runs in tests without a screen.
class ReaderScreenActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader screen makes its actions")
    // The bar actions this work offers (by kind) and the user's chosen ones among them, in stored order.
    Q_PROPERTY(QStringList availableReaderActions READ availableReaderActions NOTIFY availableChanged)
    Q_PROPERTY(QStringList visibleReaderActions READ visibleReaderActions NOTIFY visibleChanged)
    // Every offered bar action's state for the shown chapter, by key: {enabled, reason} with reason the text
    // saying why it is disabled ("" while enabled). It follows loading, a failed load and handlers installed
    // later, so the bars bind to it rather than asking once.
    Q_PROPERTY(QVariantMap readerActionStates READ readerActionStates NOTIFY readerActionsChanged)

public:
    struct Host {
        // The work shown ("" until the route names it; a novel made on this device by its "local:" key), and
        // whether it is a book.
        std::function<QString()> familyKey;
        std::function<bool()> isBook;
        std::function<const ReaderPrefs &()> prefs;
        // The shown chapter (none while none shows), whether it loaded or failed, the progress through it and
        // whether a translation is shown.
        std::function<const ReaderChapterState *()> state;
        std::function<ReaderScreenSession::Status()> status;
        std::function<double()> progress;
        std::function<bool()> showingTranslation;
        // The screen's controller, handed to the handlers in their context.
        std::function<QObject *()> screen;
        std::function<void()> openChapters;
        std::function<void()> openDisplaySettings;
        std::function<void()> speak;
        std::function<void(const ReaderChapterState &)> openDownloadSheet;
    };
    explicit ReaderScreenActions(Host host, QObject *parent = nullptr);

    QStringList availableReaderActions() const;
    QStringList visibleReaderActions() const;
    QVariantMap readerActionStates() const;
    // Whether a bar action has a handler for the shown chapter (the bars show the others disabled).
    Q_INVOKABLE bool readerActionEnabled(const QString &action) const;
    // Runs a bar action for the shown chapter; false when it has no handler.
    Q_INVOKABLE bool runReaderAction(const QString &action);
    // Runs the handler installed for `action` with the screen's context; false when there is none. `opener`, when
    // given, is the view the action was started from (a handler that waits may open nothing once it is gone).
    Q_INVOKABLE bool runAction(const QString &action, QObject *opener = nullptr);

signals:
    // The offer follows the route; the chosen ones the preferences; the states the chapter, the route and the
    // handlers installed.
    void availableChanged();
    void visibleChanged();
    void readerActionsChanged();

private:
    QList<ReaderAction> offeredReaderActions() const;
    // Why a bar action cannot run for the shown chapter; none when it can.
    std::optional<QString> readerActionBlocker(const QString &action) const;

    Host m_host;
};
