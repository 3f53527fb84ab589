#pragma once

#include "FglForm.h"
#include "HostingWindow.h"
#include "ScreenHandler.h"
#include "ScreenHandlerTestAccess.h"

#include <QPointer>

#include <memory>
#include <vector>

// 4GL programs with windows for hosting-window tests: real screen handlers, each with its
// process id and optionally the program that ran it, and forms created the way the screen
// handler creates them.
class HostingFixture
{
public:
    struct Program
    {
        std::unique_ptr<ScreenHandler> handler;
        int windows = 0;
    };

    ~HostingFixture()
    {
        for (const QPointer<HostingWindow> &window : m_windows)
            delete window.data();
    }

    // A program; with a parent it was started by that program's RUN, `waits` telling whether
    // the parent waits for it (any RUN mode but 2).
    ScreenHandler *program(int pid, ScreenHandler *parent = nullptr, bool waits = true,
                           const QString &company = QString())
    {
        auto made = std::make_unique<Program>();
        made->handler = std::make_unique<ScreenHandler>();
        ScreenHandlerTestAccess(made->handler).setProcessId(pid);
        made->handler->setProgramName(QStringLiteral("prog%1").arg(pid));
        ScreenHandlerTestAccess(made->handler).setRunParent(parent);
        made->handler->setRunParentMode(waits ? 0 : 2);
        if (!company.isEmpty())
            made->handler->setFirmaAndDatabase(company, QStringLiteral("db"));
        m_programs.push_back(std::move(made));
        return m_programs.back()->handler.get();
    }

    FglForm *form(ScreenHandler *handler, const QString &formName, const QString &title = QString())
    {
        Program *owner = nullptr;
        for (const auto &program : m_programs) {
            if (program->handler.get() == handler)
                owner = program.get();
        }
        const QString name = QStringLiteral("w_%1_%2").arg(handler->processId()).arg(++owner->windows);
        handler->createWindow(name, QString(), 0, 0, 0, 0, QStringLiteral("1"), QStringLiteral("1"));
        FglForm *made = handler->currForm();
        made->setFormName(formName);
        made->setWindowTitle(title.isEmpty() ? formName : title);
        return made;
    }

    HostingWindow *window(bool menu = false)
    {
        auto *made = new HostingWindow(menu, nullptr);
        m_windows.push_back(made);
        return made;
    }

    // As the router adds a form: with its program's run parent and whether that one waits.
    static void add(HostingWindow *window, FglForm *form)
    {
        ScreenHandler *handler = form->screenHandler();
        window->addForm(form, handler ? handler->runParentHandler() : nullptr,
                        !handler || handler->runParentMode() != 2);
    }

private:
    std::vector<std::unique_ptr<Program>> m_programs;
    std::vector<QPointer<HostingWindow>> m_windows;
};
