#pragma once

#include <cstdint>

#include "script/calls/instance_seam.h"

// A test form of the interpreter's table onto instances: it passes every call on to the table that
// was installed when it was made (the objects floor's, as start-up installs it) and counts the
// calls, so that a test can see what a piece of code costs in crossings of the seam. Installed
// while it lives; the table before it is put back when it goes. One at a time.
class CountingInstanceSeam {
public:
    CountingInstanceSeam();
    ~CountingInstanceSeam();
    CountingInstanceSeam(const CountingInstanceSeam&) = delete;
    CountingInstanceSeam& operator=(const CountingInstanceSeam&) = delete;

    // Every call through the table since it was made (or since `Clear`).
    int32_t Calls() const;
    void Clear();
};
