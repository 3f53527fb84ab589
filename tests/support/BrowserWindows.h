#pragma once

// Header only: tesk_testsupport does not link the browser; the tests that use this do.
#include "MyWebBrowser.h"
#include "WebBrowser.h"

#include <QApplication>
#include <QList>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

// The client's browser windows that are shown now.
inline QList<WebBrowser *> visibleBrowsers()
{
    QList<WebBrowser *> found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *browser = qobject_cast<WebBrowser *>(top); browser && browser->isVisible())
            found << browser;
    }
    return found;
}

// Runs a script in the browser's page and waits for its result.
inline QVariant evaluate(WebBrowser *browser, const QString &script)
{
    QVariant result;
    bool done = false;
    browser->view()->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&done]() { return done; }, 20000))
        qWarning("script gave no result");
    return result;
}
