#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWidget>

class AiClient;
class AiGatewayClient;
class HilfeChatClient;
class QWebEngineView;
class ScreenHandler;
class WebPane;

// The side panel of the AI assistant: an embedded page (qrc:/web/tesk_ai.html) that it feeds
// with the context, answers, busy states and theme colours, and whose signals (document titles
// "AI:" + JSON) it carries out through the AI tools of the 4GL runtime, the AI gateway and the
// help chat. Module containers keep it in AI mode; the help window switches it to the help
// chat for good. GUI thread only.
class AiAssistantPanel : public QWidget
{
    Q_OBJECT

public:
    explicit AiAssistantPanel(QWidget *parent = nullptr);

    void refreshContext(ScreenHandler *handler);
    void startBriefing(ScreenHandler *handler);
    void openHelp(ScreenHandler *handler, QJsonObject helpContext);
    void setHelpDoku(QString url);
    void resetHelp();
    void handleSignal(const QJsonObject &signal);
    void handleHelpSignal(const QJsonObject &signal);
    static QJsonObject envelopeToAnswer(const QJsonObject &envelope);
    void showAnswer(const QJsonObject &card);
    void aiSetBusy(const QString &label);
    void applyTheme();
    void callJs(const QString &code);

    // The page's view; null until the panel was first shown (or opened for help).
    QWebEngineView *view() const;
    bool pageLoaded() const { return m_pageLoaded; }
    bool helpMode() const { return m_helpMode; }
    QJsonObject helpContext() const { return m_helpContext; }
    QJsonArray helpHistory() const { return m_helpHistory; }
    // The colours sent to the page, by the theme in force now.
    static QJsonObject themeColours();
    // The widths of the part beside the panel and of the panel when it opens in that total
    // width: 340 for the panel up to 1363 pixels, a quarter above; the other part at least 200.
    static QList<int> openingSplit(int total);

public slots:
    void onLoadFinished(bool ok);
    void onTitleChanged(const QString &title);
    void onAnswer(QString requestId, QJsonObject envelope);
    void onBriefingReady(QJsonObject briefing);
    void onBriefingError(QString message);
    void onHelpAnswer(int token, const QJsonObject &done);
    void onHelpError(int token, const QString &message);

signals:
    void closeRequested();
    void helpPageRequested(QUrl url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ensureView();
    ScreenHandler *chooseHandler() const;
    void showError(const QString &message);
    void callJs(const char *function, const QJsonObject &argument);
    void runTool(const QString &tool, const QString &arg);
    void askGateway(const QString &text);

    WebPane *m_pane = nullptr;
    bool m_viewTried = false;
    QPointer<ScreenHandler> m_contextHandler;
    AiClient *m_aiClient = nullptr;
    AiGatewayClient *m_gateway = nullptr;
    bool m_pageLoaded = false;
    QJsonObject m_pendingContext;

    QSet<QString> m_briefingPending;
    QJsonArray m_briefingEvidence;
    QJsonObject m_briefingContext;

    HilfeChatClient *m_helpClient = nullptr;
    bool m_helpMode = false;
    QPointer<ScreenHandler> m_helpHandler;
    QMetaObject::Connection m_helpHandlerWatch;
    QJsonObject m_helpContext;
    QJsonArray m_helpHistory;
    QString m_helpQuestion;
    int m_helpToken = 0;
};
