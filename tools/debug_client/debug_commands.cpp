/*
 * Turns one typed line into calls on the debug session and prints a short answer. `Run` splits the
 * line, serves the commands that need no connection, turns away the rest until a game is attached,
 * and hands longer ones to their own methods. Printing, setting and watching share one path: the
 * text becomes an `ExpressionSource`, the session evaluates it, and the value is printed. Pausing,
 * stepping and waiting end in `WaitAndShow`, which also shows the watches. Breakpoints live both
 * in the session and in `m_breakpointNames`, so a change to one has to be followed in the other.
 */
#include "debug_client/debug_commands.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace debugclient {

// The defaults written here, 30 seconds and offset 0, are plain text: a change to
// `kDefaultSeconds` or to the parsing in `Breakpoint` has to be repeated by hand.
const char* const CommandLine::kHelp =
    "attach [HOST] PORT [SECONDS]   attach to the game's debugger (127.0.0.1; wait up to SECONDS, 30)\n"
    "break ENTRY [OFFSET]           breakpoint at a byte offset (0) of a code entry or script\n"
    "break ENTRY:LINE               breakpoint at the first instruction of a source line\n"
    "delete ENTRY [OFFSET]          remove a breakpoint (also ENTRY:LINE)\n"
    "breakpoints                    list the breakpoints\n"
    "resume                         run (a waiting game starts with the breakpoints set so far)\n"
    "pause                          pause the game and show where\n"
    "step in|over|out               step, then show where the game stopped (a waiting game starts)\n"
    "wait [SECONDS]                 wait for the game to stop (30 s) and show where\n"
    "stack                          the call stack of the paused code\n"
    "instances                      the instances of the room: id and object\n"
    "print EXPR                     a variable (global.score, self.x, x, 100001.hp, local.i) or code\n"
    "set VARIABLE VALUE             write a number or a \"text\" into a variable\n"
    "watch EXPR                     evaluate EXPR at every stop; unwatch N removes watch N\n"
    "watches                        evaluate the watches now\n"
    "disconnect                     leave the game, which runs on without breakpoints\n"
    "quit                           disconnect and end\n"
    "EXPR is a variable, or code in the engine's mnemonics with ';' between instructions\n"
    "(\"push.v global.a; push.v global.b; add.v.v\"), whose value is the one it returns.\n";

namespace {

// Used by attach, pause, step and wait alike when the line gives no time of its own.
constexpr int kDefaultSeconds = 30;

// Splits at whitespace and knows nothing of quotes, so a command that takes free text reads it
// with `RestAfter` from the line itself.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

// The line after its first `count` words.
std::string RestAfter(const std::string& line, size_t count) {
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each pass moves `at` from the end of one word to the end of the next. For `set x  "a b"`
        // and a count of 2 it goes to 3, then 5, and the text returned starts at 7 with its inner
        // blank kept.
        at = line.find_first_not_of(" \t", at);
        at = at == std::string::npos ? line.size() : line.find_first_of(" \t", at);
        if (at == std::string::npos) return {};
    }
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string::npos) return {};
    const size_t end = line.find_last_not_of(" \t\r");
    return line.substr(start, end + 1 - start);
}

// True only when the whole text is a number within the bounds. Base 0 lets `0x10` mean 16 and
// `010` mean 8. `value` is written even when the answer is false, so a caller may not rely on its
// old content after a failed try.
bool ReadInteger(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty()) return false;
    // `strtoll` reports overflow through `errno` but does not clear it, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && *value >= low && *value <= high;
}

// Gives milliseconds: word `at` times 1000, or 30000 when the line has no such word. The result
// counts only when `ok` is true, which callers check before they use it.
int SecondsOr(const std::vector<std::string>& words, size_t at, bool* ok) {
    long long seconds = kDefaultSeconds;
    *ok = words.size() <= at || ReadInteger(words[at], 1, 3600, &seconds);
    return static_cast<int>(seconds) * 1000;
}

// A variable as the assembler names one: SELECTOR.NAME, or a bare name of self.
std::string VariableText(const std::string& variable) {
    // `hp` becomes `self.hp`, while `global.score` and `100001.hp` stay as typed.
    return variable.find('.') == std::string::npos ? "self." + variable : variable;
}

// Decides by what is absent: a text without blanks, semicolons or quotes is taken for a variable.
// A lone instruction without an operand therefore counts as a variable name too.
bool IsVariable(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == ';' || c == '"') return false;
    }
    return true;
}

// An expression: a variable read, or instructions separated by ';' that end with a ret (one is
// added when they do not).
ExpressionSource ExpressionOf(const std::string& text) {
    // `score` gives `push.v self.score` and `ret.v`. The string table stays empty, and `condition`
    // is false because the session evaluates these as watches.
    if (IsVariable(text)) return {"push.v " + VariableText(text) + "\nret.v\n", {}, false};
    std::string code;
    std::string last;
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ';');) {
        const size_t start = part.find_first_not_of(" \t");
        // An empty part, such as the one after a trailing ';', is dropped without touching `last`,
        // so the test for a closing ret still looks at a real instruction.
        if (start == std::string::npos) continue;
        last = part.substr(start, part.find_last_not_of(" \t") + 1 - start);
        code += last + "\n";
    }
    // Only the beginning is compared, so `ret` with any type suffix counts. `push.v global.a;
    // push.v global.b; add.v.v` ends in `add.v.v` and gets a fourth line, `ret.v`.
    if (last.rfind("ret", 0) != 0) code += "ret.v\n";
    return {code, {}, false};
}

} // namespace

// Answers false itself so that a command can report and leave in one `return Fail(...)`.
bool CommandLine::Fail(const std::string& command, const std::string& reason) {
    m_errors << command << ": " << reason << "\n";
    return false;
}

// The order of the tests matters: help, quit and attach come before the check for a connection,
// and all that follows it may use the session as attached.
bool CommandLine::Run(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    // A word from `Words` has at least one character, so its first one can be read once the list
    // is known not to be empty.
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& command = words[0];
    if (command == "help") {
        m_out << kHelp;
        return true;
    }
    if (command == "quit" || command == "exit") {
        m_session.Disconnect();
        m_quitting = true;
        return true;
    }
    if (command == "attach") return Attach(words);
    // An unknown command also ends here while nothing is attached. `disconnect` gets the shorter
    // text, since the advice to attach first would make no sense for it.
    if (!m_session.Attached()) return Fail(command, command == "disconnect" ? "not attached" : "not attached (attach first)");
    std::string error;
    bool ok = true;
    if (command == "break" || command == "delete") return Breakpoint(words, command == "break");
    if (command == "breakpoints") {
        // Listed from the names kept here, in the order they were set, as the session knows
        // breakpoints by address.
        for (const auto& [address, where] : m_breakpointNames) m_out << where << "\n";
        if (m_breakpointNames.empty()) m_out << "no breakpoints\n";
        return true;
    }
    if (command == "resume" || command == "run" || command == "continue") {
        if (!m_session.Run(&error)) return Fail(command, error);
        m_out << "running\n";
        return true;
    }
    if (command == "pause") {
        if (!m_session.Pause(&error)) return Fail(command, error);
        // The pause is answered by the stop it causes, so the command waits for that and reports
        // the place.
        return WaitAndShow(command, kDefaultSeconds * 1000);
    }
    if (command == "step") {
        static const std::pair<const char*, StepKind> kKinds[] = {
            {"in", StepKind::Into}, {"over", StepKind::Over}, {"out", StepKind::Out}};
        for (const auto& [name, kind] : kKinds) {
            // The word count is tested inside the loop, so a bare `step` or one with extra words
            // matches no kind and falls through to the usage text.
            if (words.size() != 2 || words[1] != name) continue;
            if (!m_session.Step(kind, &error)) return Fail(command, error);
            return WaitAndShow(command, kDefaultSeconds * 1000);
        }
        return Fail(command, "step in, step over or step out");
    }
    if (command == "wait") {
        const int timeout = SecondsOr(words, 1, &ok);
        if (!ok || words.size() > 2) return Fail(command, "wait [SECONDS], from 1 to 3600");
        return WaitAndShow(command, timeout);
    }
    if (command == "stack") return Stack();
    if (command == "instances") return Instances();
    if (command == "print") {
        const std::string text = RestAfter(line, 1);
        if (text.empty()) return Fail(command, "print what?");
        return Print(text);
    }
    if (command == "set") return Set(words, line);
    if (command == "watch") {
        const std::string text = RestAfter(line, 1);
        if (text.empty()) return Fail(command, "watch what?");
        // Nothing is evaluated yet, so a text the game cannot run is accepted and shows its
        // failure at the next stop. Numbers are not reused: after watches 1 and 2 and `unwatch 2`,
        // the next watch is 3.
        m_watches.push_back(Watch{m_nextWatch++, text, ExpressionOf(text)});
        m_out << "watch " << m_watches.back().number << ": " << text << "\n";
        return true;
    }
    if (command == "unwatch") {
        long long number = 0;
        if (words.size() != 2 || !ReadInteger(words[1], 1, INT32_MAX, &number)) return Fail(command, "unwatch N");
        for (auto watch = m_watches.begin(); watch != m_watches.end(); ++watch) {
            if (watch->number != number) continue;
            // Erasing invalidates the loop's iterator, so the command has to return at once.
            m_watches.erase(watch);
            return true;
        }
        return Fail(command, "no watch " + words[1]);
    }
    if (command == "watches") return ShowWatches();
    if (command == "disconnect") {
        m_session.Disconnect();
        // Only the breakpoint names go. The watches stay, and are evaluated again after the next
        // attach.
        m_breakpointNames.clear();
        m_out << "disconnected\n";
        return true;
    }
    return Fail(command, "no such command (help lists them)");
}

bool CommandLine::Attach(const std::vector<std::string>& words) {
    // attach PORT, attach HOST PORT, attach PORT SECONDS, attach HOST PORT SECONDS
    long long port = 0;
    std::string host = "127.0.0.1";
    size_t at = 1;
    if (words.size() >= 3 && !ReadInteger(words[1], 1, 65535, &port)) {
        host = words[1];
        at = 2;
    }
    bool secondsOk = true;
    const int timeout = SecondsOr(words, at + 1, &secondsOk);
    // `at` is the port's index, with at most one word after it. For `attach localhost 6502 10` it
    // is 2 and there are 4 words, the most allowed. The size test comes first because it guards
    // `words[at]`.
    const bool ok = words.size() > at && words.size() <= at + 2 && ReadInteger(words[at], 1, 65535, &port);
    if (!ok || !secondsOk) return Fail("attach", "attach [HOST] PORT [SECONDS]: a port from 1 to 65535, seconds from 1 to 3600");
    // Cleared after the arguments are checked, so a mistyped attach keeps the list, but before the
    // attempt, so one that fails to connect loses it.
    m_breakpointNames.clear();
    std::string error;
    if (!m_session.Attach(host, static_cast<int32_t>(port), timeout, &error)) return Fail("attach", error);
    m_out << "attached to " << host << ":" << port << " (" << m_session.Map().CodeCount() << " code entries"
          << (m_session.Map().HasLines() ? ", with source lines" : "") << ")\n";
    return true;
}

// Serves both break and delete: the entry with its line or offset becomes an address, the session
// changes the breakpoint there, and the name list follows.
bool CommandLine::Breakpoint(const std::vector<std::string>& words, bool set) {
    const std::string command = set ? "break" : "delete";
    if (words.size() < 2 || words.size() > 3) return Fail(command, command + " ENTRY [OFFSET], or " + command + " ENTRY:LINE");
    std::string name = words[1];
    // Stays -1 without a colon. A line that was given is at least 1, so `line > 0` below tells the
    // two forms apart.
    long long line = -1;
    const size_t colon = name.rfind(':');
    if (colon != std::string::npos) {
        if (words.size() != 2 || !ReadInteger(name.substr(colon + 1), 1, INT32_MAX, &line)) {
            return Fail(command, "a line is a number from 1 on, and takes no offset");
        }
        name.resize(colon);
    }
    const CodeEntry* entry = m_session.Map().Find(name);
    if (entry == nullptr) return Fail(command, "the game names no code entry or script " + name);
    // Stays 0, the entry's first byte, when the command gives neither a line nor an offset.
    long long offset = 0;
    if (line > 0) {
        uint32_t found = 0;
        if (!m_session.Map().OffsetOfLine(*entry, static_cast<int32_t>(line), &found)) {
            return Fail(command, "no code of " + name + " is on line " + std::to_string(line));
        }
        offset = found;
    } else if (words.size() == 3 && (!ReadInteger(words[2], 0, INT32_MAX, &offset) || offset % 4 != 0)) {
        return Fail(command, "an offset is a byte count from 0, a multiple of 4");
    }
    const uint64_t address = entry->address + static_cast<uint64_t>(offset);
    // Looked up in the session's own set, so deleting a breakpoint that is not there is reported
    // and no request is made.
    if (!set && m_session.Breakpoints().count(address) == 0) {
        return Fail(command, "no breakpoint at " + m_session.Where(entry->address, static_cast<uint32_t>(offset)));
    }
    std::string error;
    // The session goes first; when it refuses, the list of names is left as it was and the two
    // still agree.
    if (!m_session.Break(address, set, &error)) return Fail(command, error);
    const std::string where = m_session.Where(entry->address, static_cast<uint32_t>(offset));
    // Done for setting as well: a breakpoint set twice at one address is listed once, in its
    // newest place.
    std::erase_if(m_breakpointNames, [&](const auto& named) { return named.first == address; });
    if (set) {
        m_breakpointNames.emplace_back(address, where);
        m_out << "breakpoint at " << where << "\n";
    } else {
        m_out << "deleted the breakpoint at " << where << "\n";
    }
    return true;
}

// The common end of pause, step and wait; `command` is there only to head the error line.
bool CommandLine::WaitAndShow(const std::string& command, int timeoutMs) {
    GameDetails details;
    std::string error;
    if (!m_session.WaitForStop(timeoutMs, &details, &error)) return Fail(command, error);
    return ShowStop(details);
}

// Shows the place, then the engine's error if there is one, then the watches. The answer is false
// when the watches could not be evaluated, even though the stop itself was shown.
bool CommandLine::ShowStop(const GameDetails& details) {
    if (details.inCode) {
        m_out << "paused in " << m_session.Where(details.current.address, details.current.pc) << "\n";
    } else {
        m_out << "paused between frames\n";
    }
    if (!details.error.empty()) m_out << "error: " << details.error << "\n";
    return m_watches.empty() || ShowWatches();
}

bool CommandLine::Print(const std::string& text) {
    std::vector<WireValue> values;
    std::string error;
    if (!m_session.Evaluate({ExpressionOf(text)}, &values, &error)) return Fail("print", error);
    // A second kind of failure: the session did its part, but the engine sent its failure text in
    // place of a value.
    if (EvaluationFailed(values[0])) return Fail("print", "the game could not evaluate " + text);
    m_out << text << " = " << ValueText(values[0]) << "\n";
    return true;
}

// Builds code that stores the value and then reads the variable again, so the printed line shows
// what the variable holds afterwards and not what was typed.
bool CommandLine::Set(const std::vector<std::string>& words, const std::string& line) {
    // Taken from the line, since `words` would have broken a quoted text at its blanks.
    const std::string value = RestAfter(line, 2);
    if (words.size() < 3 || !IsVariable(words[1])) return Fail("set", "set VARIABLE VALUE");
    const std::string variable = VariableText(words[1]);
    ExpressionSource source;
    // The length test keeps a single quote mark from serving as both the opening and the closing
    // one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        // The text travels in the expression's string table and `push.ds 0` refers to it by index,
        // so its characters never pass through the assembler.
        source.strings.push_back(value.substr(1, value.size() - 2));
        source.code = "push.ds 0\nconv.s.v\n";
    } else {
        char* end = nullptr;
        // Only checks that the whole text is a number; the code below receives the text as typed.
        std::strtod(value.c_str(), &end);
        if (end == value.c_str() || *end != '\0') return Fail("set", "a value is a number or a \"text\"");
        source.code = "push.d " + value + "\nconv.d.v\n";
    }
    // `set score 5` becomes `push.d 5`, `conv.d.v`, `pop.v.v self.score`, `push.v self.score`,
    // `ret.v`.
    source.code += "pop.v.v " + variable + "\npush.v " + variable + "\nret.v\n";
    std::vector<WireValue> values;
    std::string error;
    if (!m_session.Evaluate({source}, &values, &error)) return Fail("set", error);
    if (EvaluationFailed(values[0])) return Fail("set", "the game could not set " + words[1]);
    m_out << words[1] << " = " << ValueText(values[0]) << "\n";
    return true;
}

// Sends all watches in one evaluation and pairs values with watches by index. One that the game
// cannot evaluate says so on its own line and does not make the command fail.
bool CommandLine::ShowWatches() {
    std::vector<ExpressionSource> sources;
    for (const Watch& watch : m_watches) sources.push_back(watch.source);
    std::vector<WireValue> values;
    std::string error;
    if (!m_session.Evaluate(sources, &values, &error)) return Fail("watches", error);
    for (size_t i = 0; i < m_watches.size(); ++i) {
        m_out << "  " << m_watches[i].number << ": " << m_watches[i].text;
        if (EvaluationFailed(values[i])) {
            m_out << ": the game could not evaluate it\n";
        } else {
            m_out << " = " << ValueText(values[i]) << "\n";
        }
    }
    return true;
}

// Works on a running game as well as a paused one, because both forms of the details reply carry
// the instances.
bool CommandLine::Instances() {
    GameDetails details;
    std::string error;
    if (!m_session.Details(kDetailInstances, &details, &error)) return Fail("instances", error);
    for (const auto& [id, object] : details.instances) m_out << id << " " << m_session.Map().ObjectName(object) << "\n";
    if (details.instances.empty()) m_out << "no instances\n";
    return true;
}

bool CommandLine::Stack() {
    GameDetails details;
    std::string error;
    if (!m_session.Details(kDetailCallStack, &details, &error)) return Fail("stack", error);
    // `ReadDetails` sets `inCode` only for a paused game, so a running one lands here too and
    // `paused` picks the right reason.
    if (!details.inCode) return Fail("stack", details.paused ? "paused between frames: no code runs" : "the game is not paused");
    auto show = [&](size_t level, const FrameRecord& frame) {
        m_out << "#" << level << " " << m_session.Where(frame.address, frame.pc);
        // -1 stands for a self without an instance id, such as a struct, and is left out.
        if (frame.self >= 0) m_out << " self " << frame.self;
        m_out << "\n";
    };
    show(0, details.current);
    // Level 0 is the code that runs now, so caller `i` is shown as level `i + 1`.
    for (size_t i = 0; i < details.callers.size(); ++i) show(i + 1, details.callers[i]);
    return true;
}

} // namespace debugclient
