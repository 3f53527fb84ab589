#pragma once

#include "Context.h"
#include "FglForm.h"
#include "ScreenHandler.h"

#include <QKeyEvent>
#include <QList>
#include <QString>

#include <memory>

// Sets single pieces of a screen handler's state that no command of the program sets alone,
// so that a test can build the situation it checks without running a whole program start.
class ScreenHandlerTestAccess
{
public:
    explicit ScreenHandlerTestAccess(ScreenHandler &handler)
        : h(handler)
    {
    }
    // A raw, guarded or owning pointer to the handler.
    template <typename Pointer>
    explicit ScreenHandlerTestAccess(const Pointer &handler)
        : h(*handler)
    {
    }

    // One of the two envelope ids alone.
    void setEnvelopeId(int pid) { h.m_run.pid = pid; }
    void setProcessId(int p_pid) { h.m_run.p_pid = p_pid; }
    // The program name without the rest of setProgramName.
    void setProgrammName(const QString &name) { h.m_run.programm_name = name; }
    // The RUN record without starting a RUN.
    void setRunning(bool running) { h.m_run.b_runinfo = running; }
    void setRunMode(int mode) { h.m_run.i_mode = mode; }
    void setRunProgramName(const QString &program) { h.m_run.programm_name_run = program; }
    // A mode-2 RUN of that program waits to be passed on.
    void setPendingRunMode2(const QString &program)
    {
        h.m_run.b_pendingRunMode2 = true;
        h.m_run.qs_pendingRunName = program;
    }
    // One RUN link alone.
    void setRunParent(ScreenHandler *parent) { h.m_runLink.p_runParent = parent; }
    void setContainerParentFallback(ScreenHandler *parent) { h.m_runLink.fallbackContainerParent = parent; }
    void setRunParentViaActiveOrigin(bool via) { h.m_runLink.b_runParentViaActiveOrigin = via; }
    // Context values without the rest of setWindowContext and setFirmaAndDatabase.
    void setWindowModuleContext(const QString &context) { h.m_context.qs_moduleContext = context; }
    void setWindowCompanyId(const QString &company) { h.m_context.qs_companyId = company; }
    void setFirma(const QString &company) { h.m_context.qs_firma = company; }
    // The current form and the shown flag without opening a window.
    void setCurrForm(FglForm *form) { h.m_window.p_fglform = form; }
    void setFormShown(int shown) { h.m_window.i_formShown = shown; }
    // The only dialog context from now on; the handler takes it over from its parent.
    void adoptContext(Context *context)
    {
        h.m_input.ql_context.clear();
        if (!context)
            return;
        context->setParent(nullptr);
        h.m_input.ql_context.push_back(std::unique_ptr<Context>(context));
    }
    // The buffer's keys out of it, the caller owns them.
    QList<QKeyEvent *> releaseKeyBuffer() { return h.m_input.ql_keybuffer.release(); }
    std::unique_ptr<QKeyEvent> takeFirstBufferedKey() { return h.m_input.ql_keybuffer.takeFirst(); }
    // As after (or before) the first input wait.
    void setFirstWaitDone(bool done) { h.m_input.b_firstWaitDone = done; }
    // A verdict without running the watchdog.
    void setLastWatchdogVerdict(const QString &verdict) { h.m_input.qs_lastWatchdogVerdict = verdict; }

private:
    ScreenHandler &h;
};
