/*
 * Defines the buffer registration call, whose body does nothing.
 */
#include "data/buffer/register_buffer_functions.h"

void RegisterBufferFunctions() {}
