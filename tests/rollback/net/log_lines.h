#pragma once

#include <string>
#include <vector>

#include "rollback/core/rollback_log.h"

// Every line the rollback log writes while the object lives (through the log's sink, so whether
// the log itself is switched on does not matter).
struct RollbackLogLines {
    std::vector<std::string> lines;

    RollbackLogLines() {
        Rollback_SetLogSink(
            [](const char* line, void* context) { static_cast<RollbackLogLines*>(context)->lines.push_back(line); }, this);
    }
    ~RollbackLogLines() { Rollback_SetLogSink(nullptr, nullptr); }
    RollbackLogLines(const RollbackLogLines&) = delete;
    RollbackLogLines& operator=(const RollbackLogLines&) = delete;

    // Lines holding `text`.
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Has(const std::string& text) const { return Count(text) > 0; }
};
