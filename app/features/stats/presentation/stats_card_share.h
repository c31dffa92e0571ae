#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class AppScope;

// Shares a statistics card as a picture: the item drawn at pixel ratio 3, encoded as PNG into a private
// temporary directory as "velmora_reading_recap.png", handed to the desktop's file delivery (there is no share
// sheet on this desktop) and the card's caption put on the clipboard. The rank and achievement cards use it
// too, with the same file name and caption.
class StatsCardShareService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr qreal kPixelRatio = 3;
    static StatsCardShareService &instance();
    static std::unique_ptr<StatsCardShareService> create(AppScope &);
    // QML gets the application's service, so a drawing step a test puts in `render` is the one QML's share()
    // uses.
    static StatsCardShareService *create(QQmlEngine *, QJSEngine *);

    // "My reading recap on Velmora" and the product's web address (a build setting).
    static QString caption();
    // The product's site, ending in "/"; the cards show its host name.
    static QString productWebAddress();

    // Nothing happens without an item or when the picture gives no bytes; the saved file's path, or none when
    // the user cancelled. Failures of drawing, writing or delivering reach the caller.
    QCoro::Task<std::optional<QString>> shareCard(QPointer<QQuickItem> boundary);
    // From QML: the same, its failure logged; `done` follows with the saved path ("" when nothing was saved).
    Q_INVOKABLE void share(QQuickItem *boundary);

    // Tests: the drawing step instead of the window's.
    std::function<QCoro::Task<QImage>(QPointer<QQuickItem>, qreal)> render;

signals:
    void done(const QString &path);

private:
    // Not constructible from QML: the engine would make a service of its own instead of asking create().
    StatsCardShareService() = default;
};
