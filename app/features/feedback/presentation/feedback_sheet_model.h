#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// The feedback form: the message and contact the user types, the type and context the opener fixed, one
// submission at a time and the error line. A sent report is remembered as sent from this installation.
class FeedbackSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // A wire name: "general", "chapter_error", "novel_error", "source_error" or "feature_request".
    Q_PROPERTY(QString type MEMBER m_type NOTIFY inputsChanged)
    Q_PROPERTY(QVariantMap context MEMBER m_context NOTIFY inputsChanged)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY stateChanged)
    // Starts as the signed-in account's e-mail address.
    Q_PROPERTY(QString contact READ contact WRITE setContact NOTIFY stateChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    // The catalogue key of the message field's hint for the type.
    Q_PROPERTY(QString hintKey READ hintKey NOTIFY inputsChanged)
public:
    static constexpr int kMinLength = 5;
    static constexpr int kMaxLength = 2000;

    explicit FeedbackSheetModel(QObject *parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString &message);
    QString contact() const { return m_contact; }
    void setContact(const QString &contact);
    bool submitting() const { return m_submitting; }
    QString errorText() const { return m_errorText; }
    QString hintKey() const;

    Q_INVOKABLE void submit();

signals:
    void inputsChanged();
    void stateChanged();
    // The report went through; `deduped` when the service already had it.
    void sent(bool deduped);

private:
    QString m_type = QStringLiteral("general");
    QVariantMap m_context;
    QString m_message;
    QString m_contact;
    bool m_submitting = false;
    QString m_errorText;
};

class FeedbackRepository;
// The feedback service every feedback view uses, and the tests' stand-in for it (null: the shared one again).
FeedbackRepository &feedbackService();
void useFeedbackServiceForTests(FeedbackRepository *repository);

// The wire name of a feedback type given as a wire name or in camel case ("chapterError").
QString feedbackWireType(const QString &type);
