/*
 * Looks through /proc/self/task for the first thread whose name starts with the prefix and reads
 * its status file, leaving the defaults when none matches.
 */
#include "support/thread_status.h"

#include <filesystem>
#include <fstream>

ThreadStatus ThreadStatus_Named(const std::string& namePrefix) {
    ThreadStatus status;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(namePrefix, 0) != 0) continue;
        status.found = true;
        std::ifstream lines(task.path() / "status");
        for (std::string line; std::getline(lines, line);) {
            // In "State:\tS (sleeping)" the search from 6 skips the tab and lands on S.
            if (line.rfind("State:", 0) == 0 && line.size() > 7) status.state = line[line.find_first_not_of(" \t", 6)];
            // Matching at position 0 keeps the nonvoluntary line out.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) status.voluntarySwitches = std::stoll(line.substr(24));
        }
        return status;
    }
    return status;
}
