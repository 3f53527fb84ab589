#pragma once

#include "ISessionHost.h"

// The main window's side of every protocol session: its handler registry, its debug window,
// the RUN links and the usage report. Stateless, one for the process (instance()); each
// operation goes to the current main window and does nothing while there is none.
class SessionHost : public ISessionHost
{
public:
    static SessionHost *instance();

    ScreenHandler *requestScreenHandler(int envelopeId, int programId, QObject *session) override;
    void deleteScreenHandler(int envelopeId, int programId, QObject *handler) override;
    void deleteScreenHandlerNow(int envelopeId, int programId, QObject *handler) override;
    void checkNewPids() override;
    bool showsDebugText() override;
    void debugText(const QString &text) override;
    void reportUsage(const QString &connectionType) override;
};
