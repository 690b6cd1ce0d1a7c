/*
 * Writes the sprite chunk in two passes: a count and a table of offsets, then the entries in the
 * same order. An offset is written against an anchor before its target exists, and the anchor is
 * placed when the body reaches that target, so the two passes have to agree on which anchor
 * belongs to which sprite. An entry is a run of fixed words, then content that depends on its
 * kind, then its optional nine-slice and sequence blocks. The helpers report a failure as a text;
 * Write adds it to the build context and stops there.
 */
#include "packbuilder/sprites_writer.h"

#include "assets/skeleton/skeleton_payload.h"

#include "packbuilder/package.h"
#include "packbuilder/texture_pages_writer.h"

namespace packbuilder {

namespace {

// A mask's rows, one bit a pixel, most significant first, each row whole bytes.
bool PackMask(const SpriteEntry& sprite, const std::vector<std::string>& rows, ByteBuffer* out, std::string* error) {
    // No size is written with a mask, so its rows have to match the sprite's height and width
    // exactly.
    if (rows.size() != static_cast<size_t>(sprite.height)) {
        *error = "a mask of sprite " + sprite.name + " has " + std::to_string(rows.size()) + " rows, not its height";
        return false;
    }
    for (const std::string& row : rows) {
        if (row.size() != static_cast<size_t>(sprite.width)) {
            *error = "a mask row of sprite " + sprite.name + " is not as wide as the sprite";
            return false;
        }
        // Rounds up to whole bytes: a row of 10 pixels takes (10 + 7) / 8 = 2 bytes, and its pixel
        // 9 sets 0x80 >> 1 = 0x40 in the second. The bits past the width stay 0.
        std::vector<uint8_t> bytes((row.size() + 7) / 8, 0);
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] == '#') bytes[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        out->Bytes(bytes.data(), bytes.size());
    }
    return true;
}

// Versions 0 and 1 carry one page image after the texts, the others a counted list of them; a
// version the engine does not read is written in the list form.
bool WriteSkeletonPayload(const SkeletonSource& skeleton, int32_t entryVersion, ByteBuffer* out, std::string* error) {
    // The payload's version may differ from the entry's, and it alone picks the layout below.
    const int32_t version = skeleton.version.value_or(entryVersion);
    const bool singlePage = version == 0 || version == 1;
    // The one-page header has no page count, so no other number of pages could be told from it.
    if (singlePage && skeleton.pages.size() != 1) {
        *error = "a skeleton payload of version " + std::to_string(version) + " holds exactly one page image";
        return false;
    }
    // The texts are scrambled in place, so this is done on copies and the source stays as it was
    // given.
    std::vector<uint8_t> json = skeleton.json;
    std::vector<uint8_t> atlas = skeleton.atlas;
    SkeletonText_Scramble(json.data(), json.size());
    SkeletonText_Scramble(atlas.data(), atlas.size());
    out->I32(version);
    out->U32(0);
    // A given length word replaces only this number; the whole JSON text is still written below.
    out->U32(skeleton.jsonLengthWord.value_or(static_cast<uint32_t>(json.size())));
    out->U32(static_cast<uint32_t>(atlas.size()));
    // With one page its byte size, width and height all stand in the header. In the list form the
    // header holds only the count, and each page carries width, height and size, in that order,
    // just before its bytes.
    if (singlePage) {
        const SkeletonSource::Page& page = skeleton.pages[0];
        out->U32(static_cast<uint32_t>(page.png.size()));
        out->U32(page.width);
        out->U32(page.height);
    } else {
        out->U32(static_cast<uint32_t>(skeleton.pages.size()));
    }
    out->Bytes(json.data(), json.size());
    out->Bytes(atlas.data(), atlas.size());
    for (const SkeletonSource::Page& page : skeleton.pages) {
        if (!singlePage) {
            out->U32(page.width);
            out->U32(page.height);
            out->U32(static_cast<uint32_t>(page.png.size()));
        }
        out->Bytes(page.png.data(), page.png.size());
    }
    // Texts and images can have any length, so padding ends the payload on a word.
    out->AlignTo(4);
    return true;
}

} // namespace

// Both numbers count: version 8 with format 1 is still the older layout. The answer decides which
// extra words Write puts into an entry.
bool IsNewerFormat(const Package& package) {
    const Gen8Header& h = package.Header();
    return h.version >= 8 && h.format >= 2;
}

uint32_t SpritesWriter::Tag() const { return TagFromText("SPRT"); }

void SpritesWriter::Write(ChunkOutput& out) {
    BuildContext& context = out.Context();
    const bool newer = IsNewerFormat(context.Pkg());
    out.body.U32(static_cast<uint32_t>(sprites.size()));
    // Empty slots get an anchor too, though it is never placed, so that entries[i] stays in step
    // with sprites[i] in the second pass.
    std::vector<AnchorId> entries;
    for (const SpriteEntry& sprite : sprites) {
        entries.push_back(context.NewAnchor());
        if (sprite.empty) {
            out.body.U32(0);
        } else {
            out.Offset(entries.back());
        }
    }
    for (size_t i = 0; i < sprites.size(); ++i) {
        const SpriteEntry& s = sprites[i];
        if (s.empty) continue;
        const std::string user = "sprite " + s.name;
        // Made before the entry because its offset words come ahead of the blocks. Each is pointed
        // to only if the sprite has that block, and the block is then placed at the end of the
        // entry.
        AnchorId nineSlice = context.NewAnchor();
        AnchorId sequenceBlock = context.NewAnchor();
        const SequenceEntry* sequence = nullptr;
        if (s.sequence) {
            // The search runs to the end, so of two sequences with one name the later is taken.
            for (const SequenceEntry& candidate : sequences)
                if (candidate.name == s.sequence) sequence = &candidate;
            if (sequence == nullptr) {
                context.Fail(user + " names the sequence " + *s.sequence + ", which no sequence section marked sprite is");
                return;
            }
            // Only an entry that meets all three conditions has a word for the sequence offset;
            // otherwise the block would be written with nothing pointing to it.
            if (!s.versioned || s.version < 2 || !newer) {
                context.Fail(user + " has a sequence: that takes the versioned form, version 2 and the newer format");
                return;
            }
        }
        out.Anchor(entries[i]);
        out.Text(s.name);
        // The box goes out in another order than it is held: {1, 2, 7, 9} is written as 1, 7, 9,
        // 2.
        for (int32_t word : {s.width, s.height, s.bbox[0], s.bbox[2], s.bbox[3], s.bbox[1], s.transparent, s.smooth,
                             s.preload, s.bboxMode, s.collisionKind, s.originX, s.originY})
            out.body.I32(word);
        const int32_t frameCount = static_cast<int32_t>(s.frames.size());
        // Tells whether a bitmap sprite gets a count word of its own just before its frames.
        bool countWord = false;
        if (s.versioned) {
            // The -1 stands where the plain form has its frame count, which tells the two forms
            // apart.
            out.body.I32(s.frameCountWord.value_or(-1));
            out.body.I32(s.version);
            out.body.I32(s.kind);
            if (newer) {
                out.body.F32(s.speed);
                out.body.I32(s.speedType);
                if (s.version >= 2) {
                    // A given word wins over the sequence's real offset, but the sequence block
                    // itself is still written.
                    if (s.sequenceOffsetWord)
                        out.body.U32(*s.sequenceOffsetWord);
                    else if (sequence != nullptr)
                        out.Offset(sequenceBlock);
                    else
                        out.body.U32(0);
                }
                if (s.version >= 3) {
                    if (s.nineSlice) {
                        out.Offset(nineSlice);
                    } else {
                        out.body.U32(0);
                    }
                }
                countWord = true;
            }
        } else {
            out.body.I32(s.frameCountWord.value_or(frameCount));
            // In the newer format a plain entry whose count word is 0 repeats the count before its
            // frames: with a given word of 0 and three frames, 0 goes here and 3 there.
            countWord = newer && s.frameCountWord.value_or(frameCount) == 0;
        }
        // Kind 0 is chosen by its number, the rest by which source is filled in, vector before
        // skeleton; with neither, the raw words go out as they are.
        if (s.kind == 0) {
            if (countWord) out.body.I32(frameCount);
            for (const std::string& frame : s.frames) PageEntryOffset(out, frame, user);
            out.body.I32(static_cast<int32_t>(s.masks.size()));
            for (const auto& mask : s.masks) {
                std::string error;
                if (!PackMask(s, mask, &out.body, &error)) {
                    context.Fail(error);
                    return;
                }
            }
            // Masks follow each other without padding between them; only their end is brought to a
            // word.
            out.body.AlignTo(4);
        } else if (s.vector) {
            // The version word, from version 8 the images' page entries, then the block.
            out.body.U32(s.vector->version);
            if (s.vector->version >= 8) {
                out.body.I32(static_cast<int32_t>(s.vector->pages.size()));
                for (const std::string& page : s.vector->pages) PageEntryOffset(out, page, user);
            }
            std::string error;
            if (!WriteVectorBlock(*s.vector, &out.body, &error)) {
                context.Fail(user + ": " + error);
                return;
            }
        } else if (s.skeleton) {
            std::string error;
            if (!WriteSkeletonPayload(*s.skeleton, s.version, &out.body, &error)) {
                context.Fail(user + ": " + error);
                return;
            }
        } else {
            for (uint32_t word : s.payload) out.body.U32(word);
        }
        if (s.nineSlice) {
            out.Anchor(nineSlice);
            for (int32_t word : *s.nineSlice) out.body.I32(word);
        }
        if (sequence != nullptr) {
            // Key sections start on a word of the file; chunk bodies start on one.
            out.body.AlignTo(4);
            out.Anchor(sequenceBlock);
            // The sequence offset leads to this word, not to the record after it.
            out.body.U32(0);
            WriteSequenceRecord(out, *sequence);
            out.body.AlignTo(4);
        }
    }
}

} // namespace packbuilder
