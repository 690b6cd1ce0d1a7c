#pragma once

#include <string>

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

private:
    int m_server = 0;
    std::string m_display;
};
