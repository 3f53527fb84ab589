#pragma once

// Header only, like MainFrameTeardown.h: tesk_testsupport does not link the client's libraries;
// the tests that use this do.
#include "ClientTcp.h"
#include "FakeRuntime.h"
#include "FglForm.h"
#include "MainFrame.h"
#include "MainFrameTeardown.h"
#include "ScreenHandler.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// A real main window listening on a free loopback port and a fake 4GL runtime connected to it:
// the road a program takes over the wire, for tests of the screen side.
class LoopbackSession
{
public:
    // Starts the main window and connects the runtime; false when either fails.
    bool start()
    {
        m_mainFrame = std::make_unique<MainFrame>();
        if (!m_mainFrame->listenToPort(0))
            return false;
        m_runtime = std::make_unique<FakeRuntime>();
        return m_runtime->connectToClient(m_mainFrame->clientTcp()->serverPort());
    }

    // Ends the runtime, then the main window and whatever it left behind.
    void stop()
    {
        m_runtime.reset();
        releaseMainFrame(m_mainFrame);
    }

    // Sends the program's first envelope (its start and the given commands, which open a
    // window) and waits for the program's screen handler with that window as its current form.
    ScreenHandler *startProgram(const QString &name, int envelopeId, int programId, const QByteArray &commands)
    {
        m_runtime->sendEnvelope(envelopeId, programId,
                                "<PROGRAMSTARTUP PROGRAMNAME=\"./" + name.toUtf8() + "\"/>" + commands);
        // The program's placeholder form is current before the window is made.
        const QRegularExpressionMatch opened =
            QRegularExpression(QStringLiteral("<CREATEWINDOW NAME=\"([^\"]*)\"")).match(QString::fromUtf8(commands));
        const QString window = opened.captured(1);
        // Polls until the state is there; the deadline only bounds a client that never gets there.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            ScreenHandler *handler = MainFrame::screenHandlerSnapshot().value(0);
            if (handler && handler->currForm() && handler->guiThreadProgramName() == name
                && (window.isEmpty() || handler->currForm()->windowName() == window))
                return handler;
            QTest::qWait(10);
        }
        return nullptr;
    }

    MainFrame *mainFrame() const { return m_mainFrame.get(); }
    FakeRuntime *runtime() const { return m_runtime.get(); }

private:
    std::unique_ptr<MainFrame> m_mainFrame;
    std::unique_ptr<FakeRuntime> m_runtime;
};
