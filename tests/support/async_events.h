#pragma once

#include <string>
#include <vector>

// The asynchronous events posted so far, delivered by one pump of the request list into the
// test's hands: each as its subtype and the named keys of its map, described ("75 string gamepad
// lost number 6"; "?" for a key the map lacks).
std::vector<std::string> TakeAsyncEvents(const std::vector<std::string>& keys);
