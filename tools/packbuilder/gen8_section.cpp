// The gen8 section: the header's fields, one per line. Fields left out keep the defaults of
// Gen8Header.
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

// Edits the header that the package already holds and adds no chunk. Lines apply in order, and the
// first bad one ends the parse with the earlier fields already changed. Other writers read the
// same header: FontsWriter picks its layout by the version set here.
bool ParseGen8(const SourceSection& section, SourceContext& c) {
    if (!section.hasBlock || !section.args.empty()) return c.Fail(section.line, "gen8 takes a block: gen8 { ... }");
    Gen8Header& h = c.package.Header();
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        bool ok = true;
        auto u32 = [&](uint32_t* field) { return c.Count(line, 1, 1) && c.U32(line[1], key.c_str(), field); };
        auto u64 = [&](uint64_t* field) { return c.Count(line, 1, 1) && c.U64(line[1], key.c_str(), field); };
        // A field left without a text is one that Gen8Writer skips, so its offset in the chunk
        // stays 0.
        auto text = [&](std::optional<std::string>* field) {
            return c.Count(line, 1, 1) && c.OptionalText(line[1], key.c_str(), field);
        };
        if (key == "tag") {
            // The number is only a check that the word is a valid tag. The header keeps the text,
            // and Gen8Writer::Tag converts it again.
            uint32_t tag;
            ok = c.Count(line, 1, 1) && c.Tag(line[1], &tag);
            if (ok) h.tag = line[1].text;
        } else if (key == "version" || key == "debug_disabled") {
            // The range 0 to 255 matches the uint8_t fields, so the cast below loses nothing for
            // an accepted value.
            ok = c.Count(line, 1, 1) && c.Integer(line[1], 0, 255, key.c_str(), &v);
            (key == "version" ? h.version : h.debugDisabled) = static_cast<uint8_t>(v);
        } else if (key == "format") {
            ok = u32(&h.format);
        } else if (key == "file_name") {
            ok = text(&h.fileName);
        } else if (key == "config") {
            ok = text(&h.configName);
        } else if (key == "name") {
            ok = text(&h.gameName);
        } else if (key == "display_name") {
            ok = text(&h.displayName);
        } else if (key == "last_instance_id") {
            ok = u32(&h.lastInstanceId);
        } else if (key == "last_tile_id") {
            ok = u32(&h.lastTileId);
        } else if (key == "game_id") {
            // One to five words may be given, and those left out keep their values. The loop tests
            // ok before it stores, so a sixth word, refused by Count, never reaches gameId[5].
            ok = c.Count(line, 1, 5);
            for (size_t i = 1; ok && i < line.size(); ++i) ok = c.U32(line[i], "a game id word", &h.gameId[i - 1]);
        } else if (key == "window") {
            ok = c.Count(line, 2, 2) && c.U32(line[1], "the width", &h.windowWidth) &&
                 c.U32(line[2], "the height", &h.windowHeight);
        } else if (key == "info_flags") {
            ok = u32(&h.infoFlags);
        } else if (key == "word72") {
            ok = u32(&h.word72);
        } else if (key == "bytes76") {
            // Works as game_id does, with up to 16 bytes. The range check on each value makes the
            // cast to uint8_t exact.
            ok = c.Count(line, 1, 16);
            for (size_t i = 1; ok && i < line.size(); ++i) {
                ok = c.Integer(line[i], 0, 255, "a byte", &v);
                h.bytes76[i - 1] = static_cast<uint8_t>(v);
            }
        } else if (key == "rollback_value") {
            ok = u64(&h.rollbackValue);
        } else if (key == "word104") {
            ok = u64(&h.word104);
        } else if (key == "feature_flags") {
            ok = u64(&h.featureFlags);
        } else if (key == "word120") {
            ok = u32(&h.word120);
        } else if (key == "debugger_port") {
            ok = u32(&h.debuggerPort);
        } else if (key == "rooms") {
            h.rooms.clear();
            Gen8Header* header = &h;
            for (size_t i = 1; ok && i < line.size(); ++i) {
                // The callback keeps the position and not a pointer to the element, because later
                // push_back calls may move the vector's storage. The header itself is held by
                // pointer and has to stay in place until the callback has run.
                const size_t at = h.rooms.size();
                // The slot is taken with a placeholder 0 before the room is looked up, so the list
                // keeps the source order even when a name is resolved later.
                h.rooms.push_back(0);
                ok = c.IndexOrName(line[i], "a room", [header, at](int32_t room) {
                    header->rooms[at] = static_cast<uint32_t>(room);
                });
            }
        } else if (key == "game_speed") {
            double speed = 0;
            // The speed is accepted whatever the version and format, but it reaches the chunk only
            // when Gen8_WritesGameSpeed holds for the finished header.
            ok = c.Count(line, 1, 1) && c.Real(line[1], "the game speed", &speed);
            h.gameSpeed = static_cast<float>(speed);
        } else {
            return c.Fail(line[0].line, "unknown gen8 field " + key);
        }
        // Each branch reports through ok, so this one test stops the parse after a bad value.
        if (!ok) return false;
    }
    return true;
}

const SectionRegistration gen8Section("gen8", ParseGen8);

} // namespace

} // namespace packbuilder
