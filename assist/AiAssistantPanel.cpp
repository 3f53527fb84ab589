#include "AiAssistantPanel.h"

AiAssistantPanel::AiAssistantPanel(QWidget *parent)
    : QWidget(parent)
{
}

void AiAssistantPanel::openHelp(ScreenHandler *handler, QJsonObject context)
{
    Q_UNUSED(handler);
    Q_UNUSED(context);
}

void AiAssistantPanel::setHelpDoku(QString address)
{
    m_helpDoku = address;
}

void AiAssistantPanel::refreshContext(ScreenHandler *handler)
{
    Q_UNUSED(handler);
}
