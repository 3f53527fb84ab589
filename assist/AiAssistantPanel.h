#pragma once

#include <QJsonObject>
#include <QUrl>
#include <QWidget>

class ScreenHandler;

// Stand-in of the AI assistant and help-chat side panel: an empty panel.
class AiAssistantPanel : public QWidget
{
    Q_OBJECT

public:
    explicit AiAssistantPanel(QWidget *parent = nullptr);

    void openHelp(ScreenHandler *handler, QJsonObject context);
    void setHelpDoku(QString address);
    QString helpDoku() const { return m_helpDoku; }
    void refreshContext(ScreenHandler *handler);

signals:
    void closeRequested();
    void helpPageRequested(QUrl url);

private:
    QString m_helpDoku;
};
