#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

// The AI summary of one chapter in the summary language (the translation target when the novel reads
// translated, else the interface language): read from the artefact cache, asked of the provider when none is
// stored and the chapter has text, stored, and made again on request. Follows the reader preferences and the
// interface language (the cache is read again; a rebuild never asks the provider).
class AiSummary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString summary READ summaryText NOTIFY changed)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString lang READ lang NOTIFY changed)

public:
    explicit AiSummary(QObject *parent = nullptr);
    ~AiSummary() override;

    Q_INVOKABLE void start(const QString &novelKey, int chapterIdx, const QString &chapterTitle, const QString &chapterText);
    Q_INVOKABLE void generate(bool force = false);
    Q_INVOKABLE void copy();

    bool loading() const { return m_loading; }
    QString summaryText() const { return m_summary.value_or(QString()); }
    bool hasSummary() const { return m_summary.has_value(); }
    QString errorText() const { return m_errorText; }
    QString lang() const { return m_lang; }

signals:
    void changed();

private:
    void build();

    QString m_novelKey;
    int m_chapterIdx = -1;
    QString m_title;
    QString m_text;
    QString m_lang;
    bool m_loading = false;
    bool m_built = false;
    std::optional<QString> m_summary;
    QString m_errorText;
    int m_buildRun = 0;
    std::shared_ptr<std::function<void()>> m_afterBuild;
};
