#pragma once

#include <functional>
#include <string>
#include <vector>

// A virtual X server (Xvfb) of its own for one test: ctest runs tests side by side, so each starts
// its own and none shares a display. The server picks a free display number and writes it back
// (-displayfd); it does not reset when its last client leaves (-noreset: xdotool's short
// connections come and go all the time, and a reset drops connections that arrive meanwhile).
class VirtualDisplay {
public:
    // One screen of that size, 24 bits deep.
    explicit VirtualDisplay(int width = 640, int height = 480);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server could be started (Xvfb missing).
    const std::string& Name() const { return m_display; }
    // Ends the server now, as a display that goes away does (its clients' connections break).
    void End();
    // The ids of the windows on the display whose name is `name`, found with xdotool (which must
    // be installed): every window is listed and its name compared, as xdotool's own name search
    // does not read the UTF-8 names SDL sets.
    std::vector<std::string> WindowsNamed(const std::string& name) const;
    // Waits for a window of that name to appear while `waiting` answers true (the program that
    // shows it still runs): its id, or empty once `waiting` turned false or `guardSeconds` passed.
    // The guard only ends a wait that something else should have ended; a loaded machine may take
    // many seconds to show a window.
    std::string WaitForWindowNamed(const std::string& name, const std::function<bool()>& waiting,
                                   int guardSeconds = 300) const;

private:
    int m_server = 0;
    std::string m_display;
};
