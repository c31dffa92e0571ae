#pragma once

#include "features/book_servers/data/wifi_transfer_server.h"
#include "features/book_servers/domain/lan_address.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <memory>

// The transfer screen: while it is shown the upload server runs on the local-network address, the received
// files go through the import queue onto the shelf, and the list shows each one's progress and outcome. The
// server stops when the window is minimised or hidden and when the screen goes; the list lasts as long as
// the screen.
class WifiTransferModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // "starting", "running", "noWifi", "stopped" or "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // "host:port" and "/PIN": the address without its scheme, in two parts.
    Q_PROPERTY(QString hostPort READ hostPort NOTIFY changed)
    Q_PROPERTY(QString pinPath READ pinPath NOTIFY changed)
    Q_PROPERTY(QString fullAddress READ fullAddress NOTIFY changed)
    // Newest first: name, format, status, statusText, tone ("muted", "accent", "ok", "bad"), progress (0..1,
    // -1 while it runs without a known share, -2 once final), bookKey, hasError.
    Q_PROPERTY(QVariantList uploads READ uploads NOTIFY uploadsChanged)
    Q_PROPERTY(QString counts READ counts NOTIFY uploadsChanged)
public:
    explicit WifiTransferModel(QObject *parent = nullptr);
    ~WifiTransferModel() override;

    QString phase() const { return m_phase; }
    QString hostPort() const;
    QString pinPath() const;
    QString fullAddress() const;
    QVariantList uploads() const;
    QString counts() const;

    Q_INVOKABLE void start();
    // The window was minimised or hidden: a running server stops until "Start again".
    Q_INVOKABLE void appHidden();
    Q_INVOKABLE void copyAddress();
    // A row with a book opens it; a failed row tells why.
    Q_INVOKABLE void activate(int row);

    // For tests: the address chosen instead of the platform's local-network one.
    void setAddressChooser(std::function<std::optional<QHostAddress>()> choose) { m_choose = std::move(choose); }
    WifiTransferServer *server() const { return m_server.get(); }
    // The import of one received file through the queue, mapped to the upload's outcome.
    static QCoro::Task<WifiImportResult> importReceived(QString path, QString name);

signals:
    void changed();
    void uploadsChanged();
    void pushRequested(const QString &location);
    void notice(const QString &message);

private:
    QString m_phase = QStringLiteral("starting");
    std::unique_ptr<WifiTransferServer> m_server;
    std::function<std::optional<QHostAddress>()> m_choose;
};
