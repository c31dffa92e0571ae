#pragma once

#include "support/find_named.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Opens a sheet (or page) twice in one engine, the script engine's garbage collected after the first one has
// gone, and answers whether both showed their content, found by `contentName` under the window. A component
// only the script engine owned was collected under the singleton property that held it, and the second sheet
// opened as an empty dimmed box. `open` answers the popup; `close` ends it as the user would.
inline ::testing::AssertionResult opensTwice(QQmlEngine &engine, QQuickWindow &window,
                                             const std::function<QObject *()> &open,
                                             const std::function<void(QObject *popup)> &close,
                                             const char *contentName)
{
    for (int round = 1; round <= 2; ++round) {
        const QPointer<QObject> popup(open());
        if (!popup)
            return ::testing::AssertionFailure() << "opening " << round << " gave nothing";
        QObject *content = nullptr;
        const auto find = [&] {
            content = findNamed(window.contentItem(), contentName);
            if (!content)
                content = findNamed(&window, contentName);
            return content != nullptr;
        };
        if (!QTest::qWaitFor(find, 20000))
            return ::testing::AssertionFailure() << "opening " << round << " showed no " << contentName;
        const QPointer<QObject> shown(content);
        close(popup.data());
        if (!QTest::qWaitFor([&] { return popup.isNull() && shown.isNull(); }, 20000))
            return ::testing::AssertionFailure() << "closing " << round << " left the sheet";
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return ::testing::AssertionSuccess();
}
