#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace packbuilder {

class Package;

// A name the source gives an asset stands for the asset's index wherever the source would take
// the number: in code (`push.i rm_level`), in an object's sprite, parent and mask, in a
// collision event, in a room's instances and in the header's room order. Names are looked up in
// the package's objects, sprites, sounds, rooms, backgrounds, paths, scripts, fonts, timelines
// and shaders, in that order; the first asset of that name wins. False when nothing has it.
bool FindAssetIndex(const Package& package, const std::string& name, int32_t* index);

// The key codes an event or a push may name: vk_left, vk_space... and a single letter or digit
// (its capital's code). False for any other word.
bool FindKeyCode(const std::string& name, int32_t* code);

// For a word written as a key name (vk_ in any case) that names no key: "unknown key name WORD",
// followed by " (did you mean vk_NAME?)" when a known name is a slip away from it (a letter
// missing, extra, changed or two swapped, at most twice). Empty for any other word.
std::string UnknownKeyName(const std::string& word);

// Where a section named an asset whose index is only known once every section is read: the
// field to set, and the file and line to name when nothing has that name.
struct PendingAssetName {
    std::string name;
    std::string where; // "FILE:LINE"
    std::function<void(int32_t)> set;
};

} // namespace packbuilder
