#pragma once

#include <QString>
#include <functional>

// One remembered result of a computation over a text: asked again with the same text (the same string object
// or an equal one) and the same key, it answers without computing.
template <typename T>
class LastTextMemo
{
public:
    T get(const QString &content, const std::function<T()> &compute, int key = 0)
    {
        if (m_hasValue && m_key == key && (m_content.isSharedWith(content) || m_content == content))
            return m_value;
        m_value = compute();
        m_content = content;
        m_key = key;
        m_hasValue = true;
        return m_value;
    }
    bool hasValue() const { return m_hasValue; }

private:
    QString m_content;
    int m_key = 0;
    T m_value{};
    bool m_hasValue = false;
};
