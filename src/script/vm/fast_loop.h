#pragma once

#include <cstdint>

struct VMFrame;

// The fast loop: runs the frame's current code, and the codes its calls and returns switch to, from
// the pc until the pc reaches the code's end or the debugger's attention stands; the instructions
// with a fast form run in line, the rest by their handlers. It catches nothing: the activation's
// run (vm_execute.cpp) notes where a failing instruction's stack began and finds the try handler.
// Answers the stack pointer.
uint8_t* VM_RunFastLoop(VMFrame* frame, uint8_t* stack);
