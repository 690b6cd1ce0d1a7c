/*
 * Writes extension packages as a tree of offset lists: packages hold files and options, and files
 * hold functions. At each level WriteList puts down the count and the offsets, and the caller then
 * walks the same entries in the same order, placing each anchor right before its record. Records
 * are written depth first, so a package's files, functions and options all precede the next
 * package.
 */
#include "packbuilder/extensions_writer.h"

namespace packbuilder {

namespace {

// A list of record offsets: the count, then one anchor (or 0) per entry.
template <typename Entry>
std::vector<AnchorId> WriteList(ChunkOutput& out, const std::vector<Entry>& entries, uint32_t count) {
    // The result runs parallel to `entries`. An empty entry gets 0 as a placeholder that was not
    // obtained from NewAnchor, so callers must skip it and not place it.
    std::vector<AnchorId> anchors;
    // The count comes from the caller because a file may state a different one; the offsets below
    // always follow the real entries.
    out.body.U32(count);
    for (const Entry& entry : entries) {
        anchors.push_back(entry.empty ? 0 : out.Context().NewAnchor());
        if (entry.empty)
            out.body.U32(0);
        else
            out.Offset(anchors.back());
    }
    return anchors;
}

void WriteFunction(ChunkOutput& out, const ExtensionFunctionEntry& function) {
    out.OptionalText(function.name);
    out.body.U32(static_cast<uint32_t>(function.id));
    out.body.U32(static_cast<uint32_t>(function.kind));
    out.body.U32(static_cast<uint32_t>(function.returnType));
    out.OptionalText(function.externalName);
    // Three types and no explicit count write 3. With `count 5` and two types, the word is 5 and
    // two type words follow.
    out.body.U32(static_cast<uint32_t>(function.argumentCount.value_or(static_cast<int32_t>(function.argumentTypes.size()))));
    for (int32_t type : function.argumentTypes) out.body.U32(static_cast<uint32_t>(type));
}

void WriteFile(ChunkOutput& out, const ExtensionFileEntry& file) {
    out.OptionalText(file.fileName);
    // The record has the finalisation name before the initialisation name; swapping these lines
    // would exchange their roles for a reader.
    out.OptionalText(file.finalFunction);
    out.OptionalText(file.initFunction);
    out.body.U32(static_cast<uint32_t>(file.kind));
    const uint32_t count = file.functionCount.value_or(static_cast<uint32_t>(file.functions.size()));
    // The file record holds its own list of function offsets.
    std::vector<AnchorId> functions = WriteList(out, file.functions, count);
    for (size_t k = 0; k < file.functions.size(); ++k) {
        // An empty function has a zero offset in the list and no record.
        if (file.functions[k].empty) continue;
        out.Anchor(functions[k]);
        WriteFunction(out, file.functions[k]);
    }
}

void WritePackage(ChunkOutput& out, const ExtensionPackageEntry& package) {
    out.OptionalText(package.internalName);
    out.OptionalText(package.name);
    out.OptionalText(package.auxiliary);
    // Both list offsets sit in the fixed part of the record, ahead of the lists. The option list
    // starts only after all files and their functions, so its position is still unknown here.
    const AnchorId fileList = out.Context().NewAnchor();
    const AnchorId optionList = out.Context().NewAnchor();
    out.Offset(fileList);
    out.Offset(optionList);

    // Placed directly before WriteList, so that the offset leads to the list's count word.
    out.Anchor(fileList);
    std::vector<AnchorId> files = WriteList(out, package.files, static_cast<uint32_t>(package.files.size()));
    for (size_t i = 0; i < package.files.size(); ++i) {
        if (package.files[i].empty) continue;
        out.Anchor(files[i]);
        WriteFile(out, package.files[i]);
    }
    out.Anchor(optionList);
    std::vector<AnchorId> options = WriteList(out, package.options, static_cast<uint32_t>(package.options.size()));
    for (size_t i = 0; i < package.options.size(); ++i) {
        const ExtensionOptionEntry& option = package.options[i];
        if (option.empty) continue;
        // An option record has no nested lists, so it is written here in full.
        out.Anchor(options[i]);
        out.OptionalText(option.name);
        out.OptionalText(option.value);
        out.body.U32(static_cast<uint32_t>(option.type));
    }
}

} // namespace

uint32_t ExtensionsWriter::Tag() const { return TagFromText("EXTN"); }

void ExtensionsWriter::Write(ChunkOutput& out) {
    std::vector<AnchorId> records = WriteList(out, packages, static_cast<uint32_t>(packages.size()));
    for (size_t i = 0; i < packages.size(); ++i) {
        // Skipping keeps the index in step with `records`, where this slot holds the placeholder.
        if (packages[i].empty) continue;
        out.Anchor(records[i]);
        WritePackage(out, packages[i]);
    }
}

} // namespace packbuilder
