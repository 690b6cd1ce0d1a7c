// The animation-curve sections: one ACRV curve each, in order. `curve NAME { ... }` (the name a
// word, a quoted text, or none). Lines: `channel NAME TYPE ITERATIONS` starts a channel (NAME as
// the curve's), `point X VALUE [IN_X IN_Y OUT_X OUT_Y]` adds a point to the last channel,
// `point_count N` and `channel_count N` write N in place of the counts (damage).
#include "packbuilder/curves_writer.h"
#include "packbuilder/source.h"

namespace packbuilder {

namespace {

CurvesWriter& Curves(Package& package) {
    if (auto* writer = dynamic_cast<CurvesWriter*>(package.FindChunk(TagFromText("ACRV")))) return *writer;
    auto writer = std::make_unique<CurvesWriter>();
    CurvesWriter& result = *writer;
    package.AddChunk(std::move(writer));
    return result;
}

std::optional<std::string> NameOf(const Token& token) {
    if (token.kind == Token::WORD && token.text == "none") return std::nullopt;
    return token.text;
}

bool ParseCurve(const SourceSection& section, SourceContext& c) {
    CurvesWriter& writer = Curves(c.package);
    if (section.args.size() != 1 || !section.hasBlock)
        return c.Fail(section.line, "curve takes a name and a block: curve NAME { ... }");
    CurveEntry curve;
    curve.name = NameOf(section.args[0]);
    for (const std::vector<Token>& line : section.lines) {
        const std::string& key = line[0].text;
        int64_t v = 0;
        bool ok = true;
        if (key == "channel") {
            int64_t type = 0, iterations = 0;
            ok = c.Count(line, 3, 3) && c.Integer(line[2], INT32_MIN, INT32_MAX, "the type", &type) &&
                 c.Integer(line[3], INT32_MIN, INT32_MAX, "the iterations", &iterations);
            CurveChannelEntry channel;
            channel.name = NameOf(line[1]);
            channel.type = static_cast<int32_t>(type);
            channel.iterations = static_cast<int32_t>(iterations);
            curve.channels.push_back(channel);
        } else if (key == "point") {
            if (curve.channels.empty()) return c.Fail(line[0].line, "a point belongs to a channel: channel first");
            double f[6] = {};
            ok = c.Count(line, 2, 6);
            for (size_t i = 1; ok && i < line.size(); ++i) ok = c.Real(line[i], "a point's number", &f[i - 1]);
            if (ok && line.size() != 3 && line.size() != 7)
                return c.Fail(line[0].line, "point takes X VALUE, or X VALUE IN_X IN_Y OUT_X OUT_Y");
            curve.channels.back().points.push_back(CurvePointEntry{
                static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                static_cast<float>(f[3]), static_cast<float>(f[4]), static_cast<float>(f[5])});
        } else if (key == "point_count") {
            if (curve.channels.empty()) return c.Fail(line[0].line, "point_count belongs to a channel");
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the point count", &v);
            curve.channels.back().pointCount = static_cast<int32_t>(v);
        } else if (key == "channel_count") {
            ok = c.Count(line, 1, 1) && c.Integer(line[1], INT32_MIN, INT32_MAX, "the channel count", &v);
            curve.channelCount = static_cast<int32_t>(v);
        } else {
            return c.Fail(line[0].line, "unknown curve field " + key);
        }
        if (!ok) return false;
    }
    writer.curves.push_back(curve);
    return true;
}

const SectionRegistration curvesSection("curve", ParseCurve);

} // namespace

} // namespace packbuilder
