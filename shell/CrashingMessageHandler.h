#pragma once

#include <QtGlobal>

class QMessageLogContext;
class QString;

// The framework's message handler: passes ordinary messages on, and on a fatal message
// shows one critical dialog (unless another fatal path already claimed it) and aborts.
void crashingMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

// Installs crashingMessageHandler, keeping the previous handler for non-fatal messages.
void installCrashingMessageHandler();
