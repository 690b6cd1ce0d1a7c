#include "packbuilder/strings_writer.h"

namespace packbuilder {

uint32_t StringsWriter::Tag() const { return TagFromText("STRG"); }

void StringsWriter::Write(ChunkOutput& out) {
    const std::vector<StringEntry>& strings = out.Context().Strings();
    out.body.U32(static_cast<uint32_t>(strings.size()));
    // A record is {u32 length, bytes, NUL}; texts are referred to by their first byte.
    std::vector<AnchorId> records;
    for (size_t i = 0; i < strings.size(); ++i) {
        AnchorId record = out.Context().NewAnchor();
        records.push_back(record);
        out.Offset(record);
    }
    for (size_t i = 0; i < strings.size(); ++i) {
        out.body.AlignTo(4);
        out.Anchor(records[i]);
        out.body.U32(static_cast<uint32_t>(strings[i].text.size()));
        out.Anchor(strings[i].textAnchor);
        out.body.Bytes(strings[i].text.data(), strings[i].text.size());
        out.body.U8(0);
    }
}

} // namespace packbuilder
