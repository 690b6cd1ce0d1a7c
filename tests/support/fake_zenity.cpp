/*
 * Writes a shell script named zenity, puts its folder first on PATH and talks to it through small
 * files in a scratch directory, named by purpose and call number. Answer, Hold and Release write
 * files the script looks for, while Calls, ProcessId and Arguments read what it leaves. A hold
 * must be in place before its call starts; a held call looks for its answer after the release.
 */
#include "support/fake_zenity.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// The calls are numbered through a counter file: one dialog runs at a time, so no two calls race
// for it.
constexpr const char* kScript = R"SH(#!/bin/sh
dir='@DIR@'
n=$(cat "$dir/count")
printf '%s\0' "$@" > "$dir/args.$n.part"
mv "$dir/args.$n.part" "$dir/args.$n"
echo $$ > "$dir/pid.$n.part"
mv "$dir/pid.$n.part" "$dir/pid.$n"
echo $((n + 1)) > "$dir/count.part"
mv "$dir/count.part" "$dir/count"
if [ -f "$dir/hold.$n" ]; then
    while [ ! -f "$dir/go.$n" ]; do sleep 0.01; done
fi
if [ -f "$dir/out.$n" ]; then cat "$dir/out.$n"; fi
if [ -f "$dir/err.$n" ]; then cat "$dir/err.$n" >&2; fi
if [ -f "$dir/status.$n" ]; then exit "$(cat "$dir/status.$n")"; fi
exit 0
)SH";

} // namespace

FakeZenity::FakeZenity() {
    std::string script = kScript;
    script.replace(script.find("@DIR@"), 5, m_scratch.Path());
    std::filesystem::create_directory(Folder());
    m_scratch.Write("count", "0\n");
    const std::string program = m_scratch.Write("bin/zenity", script);
    // A file written through ofstream has no execute bit, and PATH lookup needs one.
    chmod(program.c_str(), 0755);
    const char* path = getenv("PATH");
    // The old PATH stays behind the folder because the script itself runs cat, mv and sleep.
    m_path = Folder() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    m_environment = std::make_unique<ScopedEnvironment>("PATH", m_path.c_str());
}

FakeZenity::~FakeZenity() = default;

void FakeZenity::Answer(int call, const std::string& output, int status, const std::string& errors) {
    const std::string n = std::to_string(call);
    m_scratch.Write("out." + n, output);
    m_scratch.Write("status." + n, std::to_string(status) + "\n");
    if (!errors.empty()) m_scratch.Write("err." + n, errors);
}

// The file's presence is the signal, so it stays empty. A release given before the call starts
// also counts, and the call then does not wait.
void FakeZenity::Hold(int call) { m_scratch.Write("hold." + std::to_string(call), ""); }

void FakeZenity::Release(int call) { m_scratch.Write("go." + std::to_string(call), ""); }

// The script raises the count after its arguments and process id are in place, so a call counted
// here can be asked for both.
int FakeZenity::Calls() const { return std::stoi(m_scratch.Read("count")); }

std::vector<std::string> FakeZenity::Arguments(int call) const {
    std::vector<std::string> arguments;
    const std::string path = m_scratch.Path() + "/args." + std::to_string(call);
    if (!std::filesystem::exists(path)) return arguments;
    const std::string bytes = m_scratch.Read("args." + std::to_string(call));
    size_t start = 0;
    // Each argument ends in a zero byte, so spaces and line breaks survive: "--a\0b c\0" gives
    // "--a" and "b c".
    for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

int FakeZenity::ProcessId(int call) const {
    const std::string name = "pid." + std::to_string(call);
    if (!std::filesystem::exists(m_scratch.Path() + "/" + name)) return 0;
    const std::string text = m_scratch.Read(name);
    return text.empty() ? 0 : std::stoi(text);
}
