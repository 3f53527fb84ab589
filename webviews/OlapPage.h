#pragma once

#include <QWebEnginePage>

// The OLAP view's page: its console messages go to the error stream, so page script errors
// are seen in the client's log.
class OlapPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit OlapPage(QObject *parent = nullptr);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
};
