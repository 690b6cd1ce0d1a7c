// The timeline sections: one TMLN slot each, in order. `timeline NAME { ... }` writes a timeline
// (the name a word, a quoted text, or none) with one `moment STEP CODE` line per moment, in the
// order written; `timeline empty` leaves a slot empty.
#include "packbuilder/source.h"
#include "packbuilder/timelines_writer.h"

namespace packbuilder {

namespace {

TimelinesWriter& Timelines(Package& package) {
    if (auto* writer = dynamic_cast<TimelinesWriter*>(package.FindChunk(TagFromText("TMLN")))) return *writer;
    auto writer = std::make_unique<TimelinesWriter>();
    TimelinesWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

bool ParseTimeline(const SourceSection& section, SourceContext& c) {
    TimelinesWriter& writer = Timelines(c.package);
    if (section.args.size() != 1) return c.Fail(section.line, "timeline takes a name (or empty): timeline NAME { ... }");
    const Token& name = section.args[0];
    TimelineEntry t;
    if (name.kind == Token::WORD && name.text == "empty") {
        if (section.hasBlock) return c.Fail(section.line, "an empty slot takes no block");
        t.empty = true;
        writer.timelines.push_back(t);
        return true;
    }
    if (!section.hasBlock) return c.Fail(section.line, "timeline takes a block: timeline NAME { ... }");
    if (!(name.kind == Token::WORD && name.text == "none")) t.name = name.text;
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        if (key == "moment") {
            if (!c.Count(line, 2, 2) || !c.Integer(line[1], INT32_MIN, INT32_MAX, "the step", &v)) return false;
            t.moments.push_back(TimelineMoment{static_cast<int32_t>(v), line[2].text});
        } else if (key == "moment_count") {
            if (!c.Count(line, 1, 1) || !c.Integer(line[1], INT32_MIN, INT32_MAX, "the moment count", &v)) return false;
            t.momentCount = static_cast<int32_t>(v);
        } else {
            return c.Fail(line[0].line, "unknown timeline field " + key);
        }
    }
    writer.timelines.push_back(t);
    return true;
}

const SectionRegistration timelinesSection("timeline", ParseTimeline);

} // namespace

} // namespace packbuilder
