#pragma once

#include <functional>
#include <utility>

// Runs an action when the scope ends, however the test leaves it (an ASSERT returns early). Tests
// use it to put back a process-wide setting that outlives every package, which the reset between
// tests therefore leaves as the test set it.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> action) : m_action(std::move(action)) {}
    ~AtScopeEnd() { m_action(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> m_action;
};
