/*
 * The tests call the engine's system queries, and the functions beneath them, and compare the
 * answers with fixed tables or with what outside tools report about the same machine. Script calls
 * go through the function table, and their results are turned into text such as "number 0" or "ptr
 * 0", so one string comparison checks both kind and value. The kernel version, the network state
 * and the udid are checked against uname, ip and Python, which share no code with the engine.
 * Environment variables, the URL handler and the header fields are process-wide, so small guard
 * objects and the fixtures' TearDown restore them. The last test packs and plays a whole package
 * to see the same values from outside.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/ds/containers/ds_map.h"
#include "data/ds/ds_pools.h"
#include "data/ds/text/ds_map_secure.h"
#include "platform/os_info/game_udid.h"
#include "platform/os_info/machine_id.h"
#include "platform/os_info/network_state.h"
#include "platform/shell/shell.h"
#include "script/builtins/builtin_functions.h"
#include "script/errors/runtime_error.h"
#include "script/gc/script_pointers.h"
#include "script/package/game_header.h"
#include "script/script_fixture.h"
#include "support/call_builtin.h"
#include "support/child_process.h"
#include "support/console_capture.h"
#include "support/external_tools.h"
#include "support/file_area_tree.h"
#include "support/package_fixture.h"
#include "support/scope_end.h"
#include "support/vm_fixture.h"
#include "system/os/os_info_map.h"
#include "system/os/os_language.h"
#include "system/os/os_variables.h"
#include "system/os/url_open.h"
#include "system/system_registrars.h"
#include "system/window/native_handles.h"

namespace {

// The general engine family registered into an empty table, as the header scan does.
class OsQueries : public ::testing::Test {
protected:
    void SetUp() override {
        // Starting from an empty table means that a name the tests find was put there by this
        // registration.
        Function_FreeTable();
        RegisterCorvelFunctions();
    }
    void TearDown() override { Function_FreeTable(); }

    // The result is described into a string of its own before it is set undefined, since a string
    // value's text may go with it. The arguments are released last, after the built-in and the
    // description are done with them.
    static std::string Call(const char* name, std::vector<RValue> arguments = {}) {
        RValue result = CallBuiltin(name, arguments);
        std::string described = Describe(result);
        RValue_SetUndefined(&result);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return described;
    }
    // The counterpart of Call for calls that must fail: it gives back the text of the error
    // instead of the result.
    static std::string Raised(const char* name, std::vector<RValue> arguments = {}) {
        const std::string message = CallBuiltinError(name, arguments);
        for (RValue& argument : arguments) RValue_SetUndefined(&argument);
        return message;
    }

    ConsoleCapture m_consoles;
};

// The locale variables as the test sets them, put back when it ends.
class LocaleEnvironment {
public:
    // Each variable is saved and then removed, so a test starts with no locale at all, whatever
    // the machine running it has set.
    LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            // Being set is kept apart from the value, because a variable set to an empty text must
            // come back as empty and not as missing.
            m_set[i] = value != nullptr;
            if (value != nullptr) m_values[i] = value;
            unsetenv(kNames[i]);
        }
    }
    ~LocaleEnvironment() {
        for (int i = 0; i < 3; ++i) {
            if (m_set[i])
                setenv(kNames[i], m_values[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
    }
    // A copy would restore the variables a second time, perhaps over values set since.
    LocaleEnvironment(const LocaleEnvironment&) = delete;
    LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

    // The names stand in order of precedence, strongest first. The locale test fills its values by
    // the same index, so the two orders must stay alike.
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    bool m_set[3] = {};
    std::string m_values[3];
};

// The expected codes are the table's own, so 0x53 gives "kh" although ISO 639 writes Khmer as km.
// 0x29 has no code, 0x00 lies before the first row and 0x93 just after the last; these give "--".
TEST(OsLanguage, PrimaryLanguageIdentifiersGiveTheirCodes) {
    struct Case {
        uint16_t identifier;
        const char* code;
    } cases[] = {{0x06, "da"}, {0x05, "cs"}, {0x2E, "dsb"}, {0x53, "kh"}, {0x92, "ku"},
                 {0x01, "ar"}, {0x29, "--"}, {0x00, "--"}, {0x93, "--"}};
    for (const Case& c : cases) EXPECT_STREQ(OsLanguage_CodeOf(c.identifier), c.code) << c.identifier;
    // Every row names its own identifier: 118 distinct codes between 0x01 and 0x92.
    std::set<std::string> codes;
    // The counter is wider than a byte so that the loop can end: an 8-bit one would wrap from 0xFF
    // to 0 and stay within the bound. Two rows sharing a code would make the set smaller than the
    // row count.
    for (uint16_t id = 0; id <= 0xFF; ++id)
        if (std::strcmp(OsLanguage_CodeOf(id), kUnknownLanguage) != 0) codes.insert(OsLanguage_CodeOf(id));
    EXPECT_EQ(codes.size(), static_cast<size_t>(kLanguageRows));
}

// A name is read as language, underscore, region, then an optional character set and modifier,
// which are ignored. The two halves are judged apart: "_DK" and "dsbx_DE" lose the language but
// keep the region, and "de" the reverse. Languages that share a Windows primary identifier give
// one code, so hsb reads as dsb, nb as no and sr as hr. A region in small letters is raised,
// "pt_br" to BR.
TEST(OsLanguage, LocaleNamesGiveTheLanguageAndRegion) {
    struct Case {
        const char* locale;
        const char* language;
        const char* region;
    } cases[] = {
        {"da_DK.UTF-8", "da", "DK"},   {"cs_CZ", "cs", "CZ"},           {"hsb_DE.UTF-8", "dsb", "DE"},
        {"dsb_DE", "dsb", "DE"},       {"fa_IR.UTF-8", "--", "IR"},     {"en_GB.ISO-8859-15@euro", "en", "GB"},
        {"nb_NO.UTF-8", "no", "NO"},   {"sr_RS@latin", "hr", "RS"},     {"km_KH", "kh", "KH"},
        {"de", "de", "--"},            {"pt_br", "pt", "BR"},           {"C", "--", "--"},
        {"C.UTF-8", "--", "--"},       {"POSIX", "--", "--"},           {"", "--", "--"},
        {"_DK", "--", "DK"},           {"d", "--", "--"},               {"dsbx_DE", "--", "DE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_STREQ(OsLanguage_FromLocale(c.locale), c.language);
        EXPECT_EQ(OsRegion_FromLocale(c.locale), c.region);
    }
}

TEST_F(OsQueries, TheLocaleComesFromLcAllThenLcMessagesThenLang) {
    // Declared before the cases run, so the machine's own locale is out of the way and returns
    // when the test ends.
    LocaleEnvironment environment;
    struct Case {
        const char* all;
        const char* messages;
        const char* lang;
        const char* language;
        const char* region;
    } cases[] = {
        {nullptr, nullptr, nullptr, "--", "--"},
        {nullptr, nullptr, "da_DK.UTF-8", "da", "DK"},
        {nullptr, "cs_CZ.UTF-8", "da_DK.UTF-8", "cs", "CZ"},
        {"fr_CA.UTF-8", "cs_CZ.UTF-8", "da_DK.UTF-8", "fr", "CA"},
        {"", "", "de_AT", "de", "AT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.region);
        // The same order as the guard's names: the index picks the variable and its value
        // together.
        const char* values[3] = {c.all, c.messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr)
                setenv(LocaleEnvironment::kNames[i], values[i], 1);
            else
                unsetenv(LocaleEnvironment::kNames[i]);
        }
        EXPECT_EQ(Call("os_get_language"), std::string("string ") + c.language);
        EXPECT_EQ(Call("os_get_region"), std::string("string ") + c.region);
    }
}

// The version is major * 65536 + minor, so 6.1 gives 6 * 65536 + 1 = 393217. Reading stops after
// the minor's digits, which is why "6.1-rc1" gives the same number. Both parts must be present and
// the text must start with a digit. 70000 is refused, being more than the 65535 that fits in
// sixteen bits.
TEST(OsVersion, ReleaseTextsGiveMajorAndMinor) {
    struct Case {
        const char* release;
        double version;
    } cases[] = {{"6.1.0-18-amd64", 393217},
                 {"5.10.0", 5 * 65536 + 10},
                 {"4.19", 4 * 65536 + 19},
                 {"6.1-rc1", 393217},
                 {"6", -1},
                 {"6.", -1},
                 {".1", -1},
                 {"", -1},
                 {"x6.1", -1},
                 {"70000.1", -1},
                 {nullptr, -1}};
    for (const Case& c : cases) EXPECT_EQ(OsVersion_FromRelease(c.release), c.version) << (c.release ? c.release : "null");
}

// The running kernel, as uname(1) prints it, read by the test itself.
TEST(OsVersion, TheVariableReadsTheRunningKernel) {
    const std::string release = RunTool("uname -r");
    int major = 0, minor = 0;
    // This has to stop the test: without two numbers the comparison below would be made against
    // zeros.
    ASSERT_EQ(std::sscanf(release.c_str(), "%d.%d", &major, &minor), 2) << release;
    EXPECT_EQ(GetOSVersion(), major * 65536.0 + minor);
    EXPECT_EQ(GetOSType(), 6.0);
}

// The handler that url_open starts is the test's own small command, which appends its argument
// to a file, one line per start.
class UrlOpening : public OsQueries {
protected:
    void SetUp() override {
        OsQueries::SetUp();
        m_log = m_scratch.Path() + "/opened";
        // In sh -c, the word after the script becomes $0 and the next one $1. "handler" fills $0,
        // so the URL added after it arrives as $1. printf with %s writes it as it is, where echo
        // might interpret a backslash or a leading dash.
        m_script = "printf '%s\\n' \"$1\" >> '" + m_log + "'";
        const char* command[] = {"/bin/sh", "-c", m_script.c_str(), "handler", nullptr};
        Shell_SetOpenCommand(command, true);
    }
    void TearDown() override {
        // The handler is put back before the base class empties the table, in the reverse order of
        // SetUp.
        Shell_SetOpenCommand(nullptr, false);
        OsQueries::TearDown();
    }
    // A file that does not exist reads as an empty text, so "nothing was started" is simply a
    // comparison with "".
    std::string Opened() const {
        std::ifstream file(m_log);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    ScratchDir m_scratch;
    std::string m_log;
    std::string m_script;
};

TEST_F(UrlOpening, UrlsReachTheHandlerWithSingleForwardSlashes) {
    struct Case {
        const char* url;
        const char* opened;
    } cases[] = {
        {"https://example.org//a\\b//c", "https://example.org/a/b/c"},
        {"http:\\\\example.org\\x", "http://example.org/x"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"https:///example.org", "https://example.org"},
        {"ab:c//d", "ab:c/d"},
    };
    // The handler appends, so the expected text grows along with the calls. The comparison at the
    // end checks the order and number of starts as well as their arguments.
    std::string expected;
    for (const Case& c : cases) {
        EXPECT_EQ(OpenURL_Normalise(c.url), c.opened);
        EXPECT_EQ(Call("url_open", {String(c.url)}), "number 0") << c.url;
        expected += std::string(c.opened) + "\n";
    }
    EXPECT_EQ(OpenURL_Normalise("//server\\share"), "/server/share") << "a pair at the start is collapsed";
    // The longer forms read only their first argument.
    EXPECT_EQ(Call("url_open_ext", {String("https://a.example//x"), String("_blank")}), "number 0");
    // These calls answer 0 as well, and the later arguments leave no trace in the log.
    EXPECT_EQ(Call("Corvel_OpenURL_full", {String("https://b.example"), String("_blank"), String("x")}), "number 0");
    expected += "https://a.example/x\nhttps://b.example\n";
    EXPECT_EQ(Opened(), expected);
}

TEST_F(UrlOpening, FileNamesOpenTheirSavedOrBundledFile) {
    FileAreaTree tree;
    // The tree's game folder holds the bundled files and data/Game the saved ones. both.html
    // exists in both with different contents, and the saved copy must be the one opened.
    tree.Write("game/only_bundled.html", "b");
    tree.Write("game/both.html", "b");
    tree.Write("data/Game/both.html", "s");
    EXPECT_EQ(Call("url_open", {String("only_bundled.html")}), "number 0");
    EXPECT_EQ(Call("url_open", {String("both.html")}), "number 0");
    char bundled[4096], saved[4096];
    // The paths are resolved before comparing because the scratch folder may be reached through a
    // symbolic link, while the handler is given the resolved path.
    ASSERT_NE(realpath(tree.Path("game/only_bundled.html").c_str(), bundled), nullptr);
    ASSERT_NE(realpath(tree.Path("data/Game/both.html").c_str(), saved), nullptr);
    // "file:" and the full path, whose own leading slash is the scheme's one slash.
    EXPECT_EQ(Opened(), std::string("file:") + bundled + "\nfile:" + saved + "\n");

    // A name with no protocol is first looked for as a file. The complaint about the protocol
    // comes when neither folder has it.
    EXPECT_EQ(Raised("url_open", {String("missing.html")}),
              "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included "
              "file.");
    EXPECT_EQ(Opened(), std::string("file:") + bundled + "\nfile:" + saved + "\n") << "nothing more started";
}

TEST_F(UrlOpening, RefusedTextsStartNothing) {
    struct Case {
        std::vector<RValue> arguments;
        const char* error;
    };
    std::vector<Case> cases;
    // The scheme is compared without regard to case, so three spellings get the same refusal, and
    // a file URI is refused before its path matters.
    cases.push_back({{String("FILE:/etc/passwd")}, "file URI protocol not support."});
    cases.push_back({{String("file:/x")}, "file URI protocol not support."});
    cases.push_back({{String("fIlE://host/x")}, "file URI protocol not support."});
    // One letter before the colon is a drive and not a scheme, so this counts as a missing file.
    // Two letters are enough for a scheme, as "ab:c//d" shows in the test above.
    cases.push_back({{String("C:\\nothing.html")},
                     "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                     "included file."});
    // The wrong kind of argument and both wrong counts, one too many and none, are refused with
    // errors of their own.
    cases.push_back({{Number(3)}, "Illegal argument type"});
    cases.push_back({{String("https://a.example"), String("x")}, "Illegal argument count"});
    cases.push_back({{}, "Illegal argument count"});
    for (Case& c : cases) EXPECT_EQ(Raised("url_open", c.arguments), c.error);
    // A target that would read as an option never reaches the handler; the call answers 1.
    EXPECT_EQ(Call("url_open", {String("-x:--help")}), "number 1");
    EXPECT_NE(m_consoles.Take().find("OpenURL: ShellExecute failed."), std::string::npos);
    // One check covers the raised errors and the failed start together: none of them may have left
    // a line in the log.
    EXPECT_EQ(Opened(), "");
    EXPECT_EQ(Call("url_get_domain", {String("anything")}), "string localhost");
}

// What `ip` lists: an interface that is up, not the loopback, with an address.
bool NetworkConnectedByIp() {
    // Two listings are joined by name: the first gives the interfaces that are up, the second the
    // addresses. An interface that is up without an address does not count, nor does an address on
    // one that is down.
    std::set<std::string> up;
    std::istringstream links(RunTool("ip -o link show"));
    for (std::string line; std::getline(links, line);) {
        // "2: eth0@if5: <BROADCAST,MULTICAST,UP,LOWER_UP> mtu ..."
        const size_t open = line.find('<'), close = line.find('>');
        if (open == std::string::npos || close == std::string::npos) continue;
        // Commas are put at both ends so that a flag can be searched for as a whole word.
        // Searching for "UP" alone would also match inside LOWER_UP.
        const std::string flags = "," + line.substr(open + 1, close - open - 1) + ",";
        if (flags.find(",UP,") == std::string::npos || flags.find(",LOOPBACK,") != std::string::npos) continue;
        std::istringstream fields(line);
        std::string index, name;
        fields >> index >> name;
        // The links listing writes "eth0@if5:" where the address listing writes "eth0", so the
        // name is cut at the first @ or colon. Otherwise the lookup below would miss it.
        name = name.substr(0, name.find_first_of("@:"));
        up.insert(name);
    }
    std::istringstream addresses(RunTool("ip -o addr show"));
    for (std::string line; std::getline(addresses, line);) {
        std::istringstream fields(line);
        std::string index, name, family;
        fields >> index >> name >> family;
        if ((family == "inet" || family == "inet6") && up.count(name) != 0) return true;
    }
    return false;
}

// The attempt parameter may be left out or be 0, 1 or 2, and in these cases it does not change the
// answer. 3 and -1 lie just outside that range and raise an error.
TEST_F(OsQueries, TheNetworkStateIsWhatTheInterfacesSay) {
    const bool expected = NetworkConnectedByIp();
    EXPECT_EQ(OsInfo_IsNetworkConnected(), expected);
    const std::string answer = expected ? "bool 1" : "bool 0";
    for (int probe : {0, 1, 2}) EXPECT_EQ(Call("os_is_network_connected", {Number(probe)}), answer) << probe;
    EXPECT_EQ(Call("os_is_network_connected"), answer);
    for (int probe : {3, -1}) {
        EXPECT_EQ(Raised("os_is_network_connected", {Number(probe)}),
                  "os_is_network_connected called with unsupported attempt_connection parameter (" +
                      std::to_string(probe) + ")\n");
        // Under a capture the error is recorded rather than raised, so the call runs on to its
        // result. That result must be false even when the machine is connected.
        ErrorCaptureScope capture;
        EXPECT_EQ(Call("os_is_network_connected", {Number(probe)}), "bool 0");
        EXPECT_TRUE(capture.Failed());
    }
}

int ReportNetworkState() {
    std::printf("connected %d\n", OsInfo_IsNetworkConnected() ? 1 : 0);
    return 0;
}
// The initialiser registers the routine at program start, so a copy of this program started with
// --fresh-child=network-state can find it by name.
const bool kNetworkProbeRegistered = RegisterFreshChild("network-state", ReportNetworkState);

// A network namespace of its own has only its loopback, which is down.
TEST(OsQueriesNetwork, AnEmptyNetworkNamespaceIsNotConnected) {
    ASSERT_TRUE(kNetworkProbeRegistered);
    // A trial run with the harmless command true comes first. Where the kernel or a container
    // refuses such namespaces the test is skipped, since a failure would say nothing about the
    // engine.
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no user namespaces here";
    char self[4096];
    // readlink writes no terminating zero, so one byte is held back for it. The check on the
    // length also keeps -1 from being used as an index.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    self[length] = '\0';
    // A process belongs to its network namespace, so the question is put by a new copy of this
    // program started inside one, and its printed line is the answer.
    EXPECT_EQ(RunTool(std::string("unshare -rn '") + self + "' --fresh-child=network-state"), "connected 0\n");
}

// The header's game id words as the udid's key, set for one test.
class GameIdWords {
public:
    // Words that are not given are zero, because the whole field is cleared first. The list must
    // hold no more than the five words the field has room for.
    explicit GameIdWords(std::initializer_list<uint32_t> words) {
        std::memcpy(m_saved, g_GameHeader.gameId, sizeof m_saved);
        std::memset(g_GameHeader.gameId, 0, sizeof g_GameHeader.gameId);
        size_t i = 0;
        for (uint32_t word : words) g_GameHeader.gameId[i++] = word;
    }
    ~GameIdWords() { std::memcpy(g_GameHeader.gameId, m_saved, sizeof m_saved); }

private:
    uint32_t m_saved[5];
};

// A udid has 32 hexadecimal digits in groups of 8, 4, 4, 4 and 12, and the four dashes make 36
// characters. The dashes therefore stand at 8, 13, 18 and 23. Capital digits are refused, because
// the reference text is in small letters.
bool IsGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])) || std::isupper(text[i]))
            return false;
    }
    return true;
}

// Python's hmac module over the same machine identifier and key, as the reference.
std::string PythonUdid(const std::string& machineId, const std::string& wordsText) {
    // The five words are packed as little-endian 32-bit numbers, giving a key of 20 bytes, and the
    // machine identifier is the message. The SHA-256 digest has 64 hexadecimal digits, of which
    // the first 32 are kept. print ends the text with a newline, so the callers add one to their
    // side.
    const std::string program = "import hmac,hashlib,struct,sys; d=hmac.new(struct.pack('<5I',*map(int,sys.argv[2].split())),"
                                "sys.argv[1].encode(),hashlib.sha256).hexdigest()[:32]; "
                                "print('-'.join([d[:8],d[8:12],d[12:16],d[16:20],d[20:]]))";
    return RunTool(std::string(kPython) + " -c \"" + program + "\" '" + machineId + "' '" + wordsText + "'");
}

TEST(OsQueriesUdid, TheUdidIsAnHmacOfTheMachineIdKeyedByTheGame) {
    char machineId[128];
    // Without a machine identifier there is nothing to hash. The fixed text is still checked
    // before the rest is skipped.
    if (!OsInfo_MachineId(machineId, sizeof machineId)) {
        EXPECT_EQ(OSInfo_Udid(), "NOT SUPPORTED");
        GTEST_SKIP() << "this machine has no identifier";
    }
    std::string first, again, other;
    {
        // The block limits how long these words are in the header, so they are gone before the
        // next set goes in. Asking twice under one key shows that the udid is stable.
        GameIdWords words({7, 1, 2, 3, 4});
        first = OSInfo_Udid();
        again = OSInfo_Udid();
    }
    {
        // One word differs, 8 for 7, and that alone must change the udid on the same machine.
        GameIdWords words({8, 1, 2, 3, 4});
        other = OSInfo_Udid();
    }
    EXPECT_TRUE(IsGuidText(first)) << first;
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(first + "\n", PythonUdid(machineId, "7 1 2 3 4"));
    EXPECT_EQ(other + "\n", PythonUdid(machineId, "8 1 2 3 4"));
    // Without its dashes the udid is plain hexadecimal, like a machine identifier, so the searches
    // below can show that neither text contains the other. With the dashes left in they could not
    // match.
    std::string bare = first;
    std::erase(bare, '-');
    EXPECT_EQ(std::string(machineId).find(bare), std::string::npos);
    EXPECT_EQ(bare.find(machineId), std::string::npos);
    EXPECT_EQ(DsMapSecure_BuildKey().find(bare), std::string::npos) << "the secure maps' key stays another";

    // The digest of a given identifier, against the reference too, with the key words spelt out.
    const uint8_t key[20] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    char udid[kUdidTextBytes];
    ASSERT_TRUE(OsInfo_UdidOf("0123456789abcdef0123456789abcdef", key, sizeof key, udid));
    EXPECT_EQ(std::string(udid) + "\n", PythonUdid("0123456789abcdef0123456789abcdef", "1 2 3 4 5"));
}

TEST_F(OsQueries, TheInfoMapHoldsTheAdapterTheHandlesAndTheUdid) {
    GameIdWords words({7, 1, 2, 3, 4});
    const RValue answer = CallBuiltin("os_get_info", {});
    ASSERT_EQ(RValue_Kind(&answer), KIND_NUMBER);
    const auto index = static_cast<int32_t>(answer.real);
    // The map is looked up and read under the lock, since the pools are shared.
    DsMutexGuard lock;
    CDS_Map* map = DS_GetMap(index);
    ASSERT_NE(map, nullptr);
    // The answer is a new map that the caller has to destroy. This guard is declared after the
    // lock and so runs before the lock is let go.
    AtScopeEnd free([&] { DS_DestroyMap(index); });
    // A null value means that the key must be there but its text depends on the machine; the udid
    // is compared after the loop.
    struct Entry {
        const char* key;
        const char* value;
    } entries[] = {
        {"video_adapter_description", "string "}, // no device here
        {"video_adapter_vendorid", "number 0"},
        {"video_adapter_deviceid", "number 0"},
        {"video_adapter_subsysid", "number 0"},
        {"video_adapter_revision", "number 0"},
        {"video_adapter_dedicatedvideomemory", "number 0"},
        {"video_adapter_dedicatedsystemmemory", "number 0"},
        {"video_adapter_sharedsystemmemory", "number 0"},
        {"video_d3d11_device", "ptr 0"},
        {"video_d3d11_context", "ptr 0"},
        {"video_d3d11_swapchain", "ptr 0"},
        {"udid", nullptr},
        {"is64bit", "number 1"},
    };
    // The equal count, together with finding every key below, shows that the map holds no further
    // entries.
    EXPECT_EQ(map->Size(), static_cast<int32_t>(std::size(entries)));
    for (const Entry& entry : entries) {
        RValue key = String(entry.key);
        const DsMapEntry* found = map->Find(&key);
        // The key is released before the check that may leave the test, so a missing entry does
        // not leak it.
        RValue_SetUndefined(&key);
        ASSERT_NE(found, nullptr) << entry.key;
        if (entry.value != nullptr) {
            EXPECT_EQ(Describe(found->value), entry.value) << entry.key;
        }
    }
    RValue udidKey = String("udid");
    // The loop has already made sure that this key exists, so the found entry can be read
    // directly. The words set at the top still apply, so both sides use the same key.
    EXPECT_EQ(Describe(map->Find(&udidKey)->value), "string " + OSInfo_Udid());
    RValue_SetUndefined(&udidKey);
}

// A handle given to a script is registered as a handle, never as an object, and goes when what it
// names goes.
TEST(NativeHandles, HandlesAreRegisteredWhileTheyLiveAndReachNothing) {
    // The addresses alone matter: two static integers play the handles and nothing reads them.
    // Being static, they stay valid as long as a record may name them.
    static int window, context;
    ScriptRecords_Remove(&window);
    EXPECT_EQ(NativeHandle_HandOut(&window), &window);
    EXPECT_EQ(NativeHandle_HandOut(&context), &context);
    EXPECT_EQ(NativeHandle_HandOut(&window), &window) << "handed out again: one registration";
    EXPECT_EQ(NativeHandle_HandOut(nullptr), nullptr);
    EXPECT_TRUE(ScriptRecords_Has(&window, ScriptRecordKind::NativeHandle));
    EXPECT_TRUE(ScriptRecords_Has(&context, ScriptRecordKind::NativeHandle));
    // The record's kind is what keeps a handle from being followed as an object. The same is then
    // tried through a script value: the lookup gives null and raises an error, although the
    // address is registered.
    EXPECT_FALSE(ScriptPointer_IsLiveObject(&window));
    RValue pointer;
    RValue_InitUndefined(&pointer);
    RValue_SetPtr(&pointer, &window);
    const std::string refused = RaisedMessage([&] { EXPECT_EQ(ScriptPointer_Object(&pointer), nullptr); });
    EXPECT_NE(refused.find("Unable to get object for index"), std::string::npos) << refused;
    // One call withdraws both handles, including the one that was handed out twice, so no second
    // withdrawal is needed.
    NativeHandles_Withdraw();
    EXPECT_FALSE(ScriptRecords_Has(&window, ScriptRecordKind::NativeHandle));
    EXPECT_FALSE(ScriptRecords_Has(&context, ScriptRecordKind::NativeHandle));
}

// Under the null window: no clipboard, no handle, and the display's DPI at its default.
TEST_F(OsQueries, WithoutAWindowTheWindowQueriesAnswerTheirDefaults) {
    // Installing null replaces whatever window an earlier test left, so these answers do not
    // depend on the order of the tests.
    WindowLayer_Install(nullptr);
    EXPECT_EQ(Call("clipboard_get_text"), "string ");
    EXPECT_EQ(Call("clipboard_has_text"), "number 0");
    // Setting the clipboard without a window raises no error and gives no value.
    EXPECT_EQ(Call("clipboard_set_text", {String("x")}), "undefined");
    EXPECT_EQ(Call("window_handle"), "ptr 0");
    EXPECT_EQ(Call("window_device"), "ptr 0");
    EXPECT_EQ(Call("display_get_dpi_x"), "number 96");
    EXPECT_EQ(Call("display_get_dpi_y"), "number 96");
}

TEST_F(OsQueries, FixedAnswersAndTheTimer) {
    struct Case {
        const char* name;
        const char* answer;
    } cases[] = {
        {"device_get_tilt_x", "number 0"},  {"Corvel_GetTiltX", "number 0"},     {"device_get_tilt_y", "number 0"},
        {"Corvel_GetTiltY", "number 0"},    {"device_get_tilt_z", "number 0"},   {"Corvel_GetTiltZ", "number 0"},
        {"device_is_keypad_open", "number 0"}, {"Corvel_IsKeypadOpen", "number 0"}, {"Corvel_GetDevice", "number -1"},
        {"Corvel_GetPlatform", "number 0"}, {"Corvel_GetCPUDetails", "number 0"},
    };
    // The device_ names and their Corvel_ counterparts sit side by side in the table, so an alias
    // that drifts from its partner fails here.
    for (const Case& c : cases) EXPECT_EQ(Call(c.name), c.answer) << c.name;
    const std::string saved = g_GameHeader.configName;
    AtScopeEnd restore([&] { g_GameHeader.configName = saved; });
    // The header is changed after the registration, so the answer shows that the built-in reads
    // the field when called.
    g_GameHeader.configName = "Steam";
    EXPECT_EQ(Call("os_get_config"), "string Steam");
    EXPECT_EQ(Call("Corvel_GetConfig"), "string Steam");
    // The two names are read against each other, which works because they share one clock.
    const double before = CallBuiltinReal("get_timer", {});
    usleep(20'000);
    const double after = CallBuiltinReal("Corvel_GetTimer", {});
    // The bounds fix the unit. A sleep of 20 ms is at least 20,000 in microseconds, but would be
    // about 20 in milliseconds, below the lower bound, and at least 20,000,000 in nanoseconds, not
    // below the upper one. The wide gap leaves room for a busy machine.
    EXPECT_GE(after - before, 20'000) << "microseconds";
    EXPECT_LT(after - before, 20'000'000);
}

// Played head-less by the program: the variables and the keys of os_get_info's map, with the
// udid of the package's own game id.
TEST(OsQueriesPackage, ThePlayedPackagePrintsTheVariablesAndTheInfoKeys) {
    ScratchDir folder;
    const std::string package = folder.Path() + "/data.win";
    // The package is built first and then played, joined by && so that a failed build does not
    // start the player. What it prints is the only thing examined.
    const std::string output = RunTool(BinaryPath("kestle-pack") + " '" + SourcePath("tests/packages/os_queries.kpk") +
                                       "' -o '" + package + "' && " + BinaryPath("kestle") + " -game '" + package +
                                       "' -headless");
    const std::string release = RunTool("uname -r");
    int major = 0, minor = 0;
    ASSERT_EQ(std::sscanf(release.c_str(), "%d.%d", &major, &minor), 2);
    // Each line is searched for with a newline on both sides, so a version that merely begins with
    // the expected digits does not count.
    for (const std::string& line :
         {std::string("os_type 6"), "os_version " + std::to_string(major * 65536 + minor), std::string("os_device -1"),
          std::string("os_browser -1")})
        EXPECT_NE(output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << output;
    for (const char* key : {"video_adapter_description", "video_adapter_vendorid", "video_adapter_deviceid",
                            "video_adapter_subsysid", "video_adapter_revision", "video_adapter_dedicatedvideomemory",
                            "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory",
                            "video_d3d11_device", "video_d3d11_context", "video_d3d11_swapchain", "udid", "is64bit"})
        EXPECT_NE(output.find(std::string("\nkey ") + key + "\n"), std::string::npos) << key << "\n" << output;
    char machineId[128];
    // The words are the package's own game id. The reference text ends with a newline, so the
    // fixed text is given one too, and the search below covers the complete line in both cases.
    const std::string udid = OsInfo_MachineId(machineId, sizeof machineId)
                                 ? PythonUdid(machineId, "7 1 2 3 4")
                                 : std::string("NOT SUPPORTED\n");
    EXPECT_NE(output.find("\nudid " + udid), std::string::npos) << output;
}

} // namespace
