#pragma once

#include "X11Window.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>

// The window manager's maximized state of one window as the client's event loop last took it
// in. Qt reads the state when it handles a change notice, not when the state changed: a request
// sent before the notice of an earlier change was handled can make both changes look like none,
// so a test waits here before it asks the window manager for the next change.
class WmStateWatch : public QAbstractNativeEventFilter
{
public:
    explicit WmStateWatch(QWidget *window)
        : m_window(xcb_window_t(window->winId()))
        , m_stateAtom(X11Window::atom("_NET_WM_STATE"))
        , m_vertAtom(X11Window::atom("_NET_WM_STATE_MAXIMIZED_VERT"))
        , m_horzAtom(X11Window::atom("_NET_WM_STATE_MAXIMIZED_HORZ"))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~WmStateWatch() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    WmStateWatch(const WmStateWatch &) = delete;
    WmStateWatch &operator=(const WmStateWatch &) = delete;

    // True while the state read at the last handled notice was maximized.
    bool maximized() const { return m_maximized; }
    // The states read at every handled notice, oldest first: "-" normal, "M" maximized.
    QByteArray history() const { return m_history; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *notice = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        // Qt's own handler reads the state right after this, with nothing sent in between.
        if (notice->window == m_window && notice->atom == m_stateAtom) {
            m_maximized = readMaximized();
            m_history += m_maximized ? 'M' : '-';
        }
        return false;
    }

private:
    bool readMaximized() const
    {
        xcb_connection_t *c = X11Window::connection();
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, m_window, m_stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (!reply)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        bool vert = false;
        bool horz = false;
        for (int i = 0; i < count; ++i) {
            vert = vert || atoms[i] == m_vertAtom;
            horz = horz || atoms[i] == m_horzAtom;
        }
        free(reply);
        return vert && horz;
    }

    xcb_window_t m_window;
    xcb_atom_t m_stateAtom;
    xcb_atom_t m_vertAtom;
    xcb_atom_t m_horzAtom;
    bool m_maximized = false;
    QByteArray m_history;
};
