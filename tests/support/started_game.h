#pragma once

#include <functional>

// A prepared package's game started with no room change pending, and ended when the test leaves
// the scope (an ASSERT returns early), leaving no room change behind for the next test; then the
// extra clean-up runs, for what the test set up around the game.
class StartedGame {
public:
    explicit StartedGame(std::function<void()> cleanUp = nullptr);
    ~StartedGame();
    StartedGame(const StartedGame&) = delete;
    StartedGame& operator=(const StartedGame&) = delete;

private:
    std::function<void()> m_cleanUp;
};
