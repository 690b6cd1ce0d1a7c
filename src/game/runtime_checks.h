#pragma once

// The process-wide run-time checks flag: on at start; a game that asks for release mode turns it
// off, and then the checks and warnings that cost time in hot built-ins are skipped.
extern bool RuntimeChecks;
