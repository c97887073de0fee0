// Watches an X display for a top-level window by its title and owner process
// and asks it to close the way a window manager would, for the window-mode
// start-up tests.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/types.h>

// Names Xlib defines as macros that other headers use for their own.
#undef None
#undef Bool
#undef Status

#include <chrono>
#include <optional>
#include <string>

namespace zc_test {

class X11Windows {
public:
    explicit X11Windows(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        // Windows come and go while they are looked at; the default handler
        // would end the whole test process on the first vanished window.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (m_display) XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
    }
    ~X11Windows() {
        if (m_display) XCloseDisplay(m_display);
    }
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    bool connected() const { return m_display != nullptr; }

    // The mapped top-level window titled `title` that process `pid` owns,
    // waiting for window events until it appears or `bound` has passed. The
    // display is shared with other programs of the same title (other tests,
    // benchmarks), so the title alone could pick, and close, theirs.
    std::optional<Window> wait_for(const std::string& title, pid_t pid, std::chrono::milliseconds bound) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (auto found = find(title, pid)) return found;
            // Wait for the next event (a window created, mapped or renamed), within the bound.
            while (XPending(m_display) == 0) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) return std::nullopt;
                pollfd pfd{ConnectionNumber(m_display), POLLIN, 0};
                poll(&pfd, 1, static_cast<int>(left.count()));
                if (XPending(m_display) == 0 && (pfd.revents & POLLIN) == 0) continue;
                break;
            }
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == CreateNotify) XSelectInput(m_display, event.xcreatewindow.window, PropertyChangeMask);
            }
        }
    }

    // Sends WM_DELETE_WINDOW, as a window manager does when the user closes it.
    void request_close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

private:
    // The process that owns `window`, as the toolkit records it.
    std::optional<pid_t> owner(Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::optional<pid_t> pid;
        const Atom property = XInternAtom(m_display, "_NET_WM_PID", False);
        if (XGetWindowProperty(m_display, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr) {
            if (type == XA_CARDINAL && format == 32 && count == 1)
                pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return pid;
    }

    std::optional<Window> find(const std::string& title, pid_t pid) {
        Window root_return = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::optional<Window> found;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root_return, &parent, &children, &count) == 0) {
            return found;
        }
        for (unsigned int i = 0; i < count && !found; ++i) {
            XSelectInput(m_display, children[i], PropertyChangeMask);
            XWindowAttributes attributes;
            if (XGetWindowAttributes(m_display, children[i], &attributes) == 0) continue;
            if (attributes.map_state != IsViewable) continue;
            char* name = nullptr;
            if (XFetchName(m_display, children[i], &name) != 0 && name != nullptr) {
                if (title == name && owner(children[i]) == pid) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
        return found;
    }

    Display* m_display;
};

} // namespace zc_test
