#pragma once

#include <QJsonObject>
#include <QString>

class ScreenHandler;

// Where the user stands in a running 4GL program, as the JSON object the AI tools, the gateway
// and the assistant page read; and the ids of AI requests. GUI thread (it reads the form).
class AiContextBridge
{
public:
    AiContextBridge() = delete;

    // "tesk5-" and the 32 hexadecimal digits of a fresh random UUID.
    static QString newRequestId();
    // handler may be null: then only the members that need no program.
    static QJsonObject buildContext(ScreenHandler *handler, const QString &requestId);
    static QString buildContextJson(ScreenHandler *handler, const QString &requestId);
};
