/*
 * Each Set records a variable's current state before overwriting it, and the destructor replays
 * those records, so the object must outlive the code that reads the variables.
 */
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

// Sets environment variables for one test and puts back what was there before.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // Newest first: when one name was set twice, its second record holds the first test value,
        // so the oldest record must be applied last.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->had) setenv(it->name.c_str(), it->value.c_str(), 1);
            else unsetenv(it->name.c_str());
        }
    }
    void Set(const char* name, const std::string& value) {
        const char* before = std::getenv(name);
        m_saved.push_back({name, before != nullptr ? before : "", before != nullptr});
        setenv(name, value.c_str(), 1);
    }

private:
    struct Saved {
        std::string name;
        std::string value;
        bool had;
    };
    std::vector<Saved> m_saved;
};
