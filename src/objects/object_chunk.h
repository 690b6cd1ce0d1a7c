#pragma once

#include <cstdint>

// The OBJT chunk: a count of object slots and the offset of each object's record (0 leaves the
// index empty). A record holds the name, sprite, flags, depth, parent and mask; from header
// version 6 a physics block and its shape points; then the event table: per event type the
// offset of a list of event records, each with its subtype and the code index of its first
// action. Every record, list and action lies inside the chunk and every name inside the package;
// anything else, a missing event list, a negative point count, a code index past the code table
// or a parent cycle is damage, reported with the chunk and the field. After the records the
// objects are linked and inherit their events, and the internal object is added.
bool OBJT_Load(uint8_t* body, uint32_t length, uint8_t* image);
