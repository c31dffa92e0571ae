#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include "features/ai/domain/ai_config.h"
#include <optional>

// The drop-down's models: the trimmed current name first when it is not one of the preset's, then the preset's.
QStringList aiModelOptions(const AiProviderPreset &preset, const QString &currentModel);
// A custom server's base address: http or https with a host. Empty is refused too.
bool isAcceptableAiBaseUrl(const QString &text);

// The AI page: the provider, the key (through the key store only, never in a preference or the log), the base
// address of a custom server and the model. Texts typed here are kept by the page until Save or Test.
class AiSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString providerId READ providerId NOTIFY prefsChanged)
    Q_PROPERTY(bool hosted READ hosted NOTIFY prefsChanged)
    Q_PROPERTY(QString hostedLabel READ hostedLabel CONSTANT)
    Q_PROPERTY(QVariantList providers READ providers CONSTANT)
    Q_PROPERTY(bool customBaseUrl READ customBaseUrl NOTIFY prefsChanged)
    Q_PROPERTY(bool hasModelList READ hasModelList NOTIFY prefsChanged)
    Q_PROPERTY(QString keyPageLabel READ keyPageLabel NOTIFY labelsChanged)
    // The key field's label, naming the selected provider.
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY labelsChanged)
    // No keyring answers: a key saved here is kept only until the program quits.
    Q_PROPERTY(bool keyKeptUntilQuit READ keyKeptUntilQuit NOTIFY keyChanged)
    Q_PROPERTY(QString model READ model NOTIFY prefsChanged)
    Q_PROPERTY(QString baseUrl READ baseUrl NOTIFY prefsChanged)
    Q_PROPERTY(QStringList modelOptions READ modelOptions NOTIFY prefsChanged)
    Q_PROPERTY(bool keyStored READ keyStored NOTIFY keyChanged)
    Q_PROPERTY(bool canTest READ canTest CONSTANT)
    Q_PROPERTY(bool testing READ testing NOTIFY statusChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool statusFailed READ statusFailed NOTIFY statusChanged)
public:
    explicit AiSettings(QObject *parent = nullptr);

    QString providerId() const;
    bool hosted() const;
    static QString hostedLabel() { return hostedAiPreset().label; }
    static QVariantList providers();
    bool customBaseUrl() const;
    bool hasModelList() const;
    QString keyPageLabel() const;
    QString keyLabel() const;
    static bool keyKeptUntilQuit();
    QString model() const;
    QString baseUrl() const;
    QStringList modelOptions() const;
    bool keyStored() const { return m_keyStored; }
    bool canTest() const;
    bool testing() const { return m_testing; }
    QString status() const { return m_status ? m_status() : QString(); }
    bool statusFailed() const { return m_failed; }

    // Switching provider stores its default model and, unless it is the custom server, an empty base address;
    // then the provider's stored key is loaded (keyLoaded).
    Q_INVOKABLE void selectProvider(const QString &id);
    Q_INVOKABLE void chooseModel(const QString &model);
    // The hosted service: asked for consent first (consentRequested, answered by answerConsent) unless given
    // earlier; without it nothing changes.
    Q_INVOKABLE void useHosted();
    Q_INVOKABLE void answerConsent(bool agreed);
    Q_INVOKABLE void useOwnKey();
    // Stores the key through the key store and the trimmed model and base address. A typed custom base address
    // that is not http(s) with a host is refused and nothing is stored; an empty one is stored.
    Q_INVOKABLE void save(const QString &key, const QString &model, const QString &baseUrl);
    Q_INVOKABLE void test(const QString &key, const QString &model, const QString &baseUrl);
    Q_INVOKABLE void removeKey();
    Q_INVOKABLE void reloadKey();
    Q_INVOKABLE void openKeyPage();
    // The clipboard's text, trimmed (empty when none).
    Q_INVOKABLE static QString clipboardText();

signals:
    void prefsChanged();
    void labelsChanged();
    void keyChanged();
    void statusChanged();
    // The stored key of the current provider, for the key field (empty for none).
    void keyLoaded(const QString &key);
    // The stored key of the current provider was removed: the key field empties, whatever it holds.
    void keyRemoved();
    void consentRequested();
    void consentAnswered(bool agreed);

private:
    QCoro::Task<bool> saveNow(QString key, QString model, QString baseUrl);
    // The status line keeps what it says, not its words: they are made when read, in the language of the moment.
    using StatusWords = std::function<QString()>;
    void setStatus(StatusWords words, bool failed);
    bool m_keyStored = false;
    bool m_asking = false;
    bool m_agreed = false;
    bool m_testing = false;
    StatusWords m_status;
    bool m_failed = false;
};
