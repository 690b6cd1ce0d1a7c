/*
 * Runs tools/builtin_names/reference.py as a command and judges it by its printed text, its exit
 * code and the pages it leaves under docs/builtins/. ReferenceTree holds small inputs that agree
 * with one another, WriteTree puts them in a scratch folder, and RunReference has the script write
 * the pages there or check them. The first test reads the written pages. The second goes through
 * CheckAfter, which writes pages from the sound inputs before it applies one change and checks, so
 * that what is reported comes from that change. The expected texts quote counts and line numbers
 * of the inputs, so the two must be edited together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/external_tools.h"
#include "support/package_fixture.h"

// tools/builtin_names/reference.py run over a small tree of its own: the two golden files of the
// engine's tables, a family's table and the routines of other platforms in src/, the package
// builder's table of forms, the descriptions, and the pages it wrote for them.

namespace {

// The defaults must agree with one another: a name added to one member alone makes the check
// report it, and the case "nothing changed" would no longer end in a bare "exit 0".
struct ReferenceTree {
    // A name, then its argument count, where -1 shows on the page as "any". The word "newer" after
    // gamma goes with the note "(only in packages of the newer format)" in its row.
    std::string functions = "# registration order\n"
                            "alpha 1\n"
                            "beta -1\n"
                            "gamma 2 newer\n"
                            "alpha_too 1\n"
                            "psn_thing -1\n";
    // With no words after its name, x shows as an instance variable that can be written; "global
    // read-only" makes the row of score say "global" and "no".
    std::string variables = "# ids\n0 x\n1 score global read-only\n";
    // alpha and alpha_too share F_Alpha, which the entry "alpha_too = alpha" depends on. psn_thing
    // has an Inert_ routine and no entry of its own; it is listed under the @inert page.
    std::string table = "constexpr BuiltinRow kRows[] = {\n"
                        "    {\"alpha\", F_Alpha, 1},\n"
                        "    {\"beta\", F_Beta, -1},\n"
                        "    {\"gamma\", F_Gamma, 2, BuiltinWhen::NewerFormat},\n"
                        "    {\"alpha_too\", F_Alpha, 1},\n"
                        "    {\"psn_thing\", Inert_Zero, -1},\n"
                        "};\n";
    // Gives gamma 1 to 2 arguments, so its page says "1 or 2" although the golden file registers
    // it with 2. Its entry has to match, with b in brackets as optional.
    std::string forms = "constexpr CallForms kCallForms[] = {\n    {\"gamma\", 1, 2}, // a [, b]\n};\n";
    std::string descriptions = "@kind real: a number\n"
                               "@kind any: any value\n"
                               "@intro The test's built-ins.\n"
                               "@page first The first family\n"
                               "@about What the first family does.\n"
                               "alpha(x: real) -> real | The first one.\n"
                               "alpha_too = alpha\n"
                               "beta(value: any, ...) -> any | The second one.\n"
                               "gamma(a: real [, b: real]) -> real | The third one.\n"
                               "$x: real | A variable.\n"
                               "$score: real | Another.\n"
                               "@page others Other platforms\n"
                               "@inert\n";
};

// What the reference writes or checks (`--check`), then its exit code.
std::string RunReference(const ScratchDir& top, bool check) {
    // Error output is joined to the normal output and the exit code echoed as the last line, so
    // one string comparison covers all three. A run that prints nothing and succeeds gives exactly
    // "exit 0\n".
    return RunTool(std::string(kPython) + " " + SourcePath("tools/builtin_names/reference.py") + " --root '" +
                   top.Path() + "'" + (check ? " --check" : "") + " 2>&1; echo \"exit $?\"");
}

// Writes only the script's inputs, never docs/builtins/, so a second call over the same folder
// leaves pages that were edited, added or removed as they are.
void WriteTree(const ScratchDir& top, const ReferenceTree& tree) {
    top.Write("tests/game/builtin_order.golden", tree.functions);
    top.Write("tests/game/builtin_variable_ids.golden", tree.variables);
    top.Write("src/family/builtins_family.cpp", tree.table);
    // Only the first sentence of this comment reaches the page, as the heading "names answering
    // the real 0"; the second is there to show that the heading stops before it.
    top.Write("src/system/builtins_inert.h", "// Answers the real 0. Also a stand-in.\nBuiltinRoutine Inert_Zero;\n");
    top.Write("tools/packbuilder/builtin_table.cpp", tree.forms);
    top.Write("tools/builtin_names/descriptions.txt", tree.descriptions);
}

// The check's output over a tree whose pages the reference wrote from the sound tree, after the
// case changed the tree (or a page).
std::string CheckAfter(void (*change)(ReferenceTree*, const ScratchDir&)) {
    ScratchDir top;
    ReferenceTree tree;
    WriteTree(top, tree);
    const std::string written = RunReference(top, false);
    // A failed first write is returned as text that matches no expected output, so the case fails
    // and shows the reason.
    if (written != "exit 0\n") return "writing the sound tree: " + written;
    // The change comes before the second WriteTree because most cases alter only the tree in
    // memory, which has to reach the disk before the check. Those that alter a page work on the
    // folder directly.
    change(&tree, top);
    WriteTree(top, tree);
    return RunReference(top, true);
}

// Replaces the first occurrence only. A text that is not found fails the test, so a case cannot
// pass with its change silently left out; the assertion leaves just this function, and the caller
// goes on.
void Replace(std::string* text, const std::string& from, const std::string& to) {
    const size_t at = text->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text->replace(at, from.size(), to);
}

} // namespace

// The pages it writes hold what the tree says: the counts from the golden file and the builder's
// forms, the descriptions' arguments, the scopes and "can be written" of the variables, the
// conditions, the same call, and the names of other platforms under what they answer; the index
// counts each page's names and shows how they begin.
TEST(BuiltinReference, WritesEachFamilysPageFromTheTablesAndTheDescriptions) {
    ScratchDir top;
    WriteTree(top, ReferenceTree());
    ASSERT_EQ(RunReference(top, false), "exit 0\n");
    const std::string first = top.Read("docs/builtins/first.md");
    for (const char* row : {
             "| `alpha` | 1 | `x` real | real | The first one. |",
             "| `alpha_too` | 1 | | | the same as `alpha` |",
             "| `beta` | any | `value` any, ... | any | The second one. |",
             "| `gamma` | 1 or 2 | `a` real [, `b` real] | real | The third one. (only in packages of the newer format) |",
             "| `x` | real | instance | yes | A variable. |",
             "| `score` | real | global | no | Another. |",
         }) {
        // The added line break pins the end of the row, so extra text after its last column would
        // fail too.
        EXPECT_NE(first.find(std::string(row) + "\n"), std::string::npos) << row << "\nin\n" << first;
    }
    EXPECT_NE(top.Read("docs/builtins/others.md").find("## 1 names answering the real 0\n\n`psn_thing`\n"),
              std::string::npos)
        << top.Read("docs/builtins/others.md");
    const std::string index = top.Read("docs/builtins/README.md");
    // The 4 functions are alpha, alpha_too, beta and gamma, and the 2 variables x and score.
    // psn_thing is not among them, being on the other page.
    EXPECT_NE(index.find("| [The first family](first.md) | 4 | 2 | `alpha*`, `alpha_*`, `beta*`, `gamma*` |\n"),
              std::string::npos)
        << index;
    // Here psn_thing does count: 4 functions of the first family and 1 of other platforms make 5.
    EXPECT_NE(index.find("5 functions (1 of them names of other platforms) and 2 variables"), std::string::npos) << index;
    EXPECT_NE(top.Read("docs/builtins/names.md").find("| `psn_thing` | [Other platforms](others.md) |\n"),
              std::string::npos);
    // Checking straight after writing must find no difference, or the cases of the next test would
    // start from a tree that already has problems.
    EXPECT_EQ(RunReference(top, true), "exit 0\n");
}

// Each case changes one thing in a tree whose pages were written, as a change to the engine or a
// hand edit would; the check names it (and each page the change makes differ) and fails.
TEST(BuiltinReference, TheCheckNamesWhatTheCodeAndTheEntriesOrThePagesDisagreeOn) {
    const struct {
        const char* what;
        void (*change)(ReferenceTree*, const ScratchDir&);
        // The whole output, compared exactly, so an additional or missing message fails the case.
        // The summary counts the lines above it: for omega, one entry and three differing pages
        // make 4 problems.
        const char* output;
    } cases[] = {
        {"nothing changed", [](ReferenceTree*, const ScratchDir&) {}, "exit 0\n"},
        {"a registered built-in without an entry",
         [](ReferenceTree* t, const ScratchDir&) { t->functions += "delta 0\n"; },
         "delta: registered, with no entry in tools/builtin_names/descriptions.txt\n"
         "docs/builtins/README.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 2 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"an entry of a name the engine does not register",
         [](ReferenceTree* t, const ScratchDir&) { t->descriptions += "omega() -> real | Gone.\n"; },
         "tools/builtin_names/descriptions.txt:14: omega is not a built-in the engine registers\n"
         "docs/builtins/README.md: differs from what tools/builtin_names/reference.py writes\n"
         "docs/builtins/names.md: differs from what tools/builtin_names/reference.py writes\n"
         "docs/builtins/others.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 4 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a variable without an entry",
         [](ReferenceTree* t, const ScratchDir&) { t->variables += "2 lives global\n"; },
         "lives: a built-in variable with no entry in tools/builtin_names/descriptions.txt\n"
         "docs/builtins/README.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 2 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a count the engine does not register",
         [](ReferenceTree* t, const ScratchDir&) { Replace(&t->functions, "alpha 1\n", "alpha 2\n"); },
         "tools/builtin_names/descriptions.txt:6: alpha takes 2 arguments as the engine counts them; the entry gives 1\n"
         "tools/builtin_names/descriptions.txt:7: alpha_too and alpha take different counts\n"
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 3 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"forms the builder's table does not give",
         [](ReferenceTree* t, const ScratchDir&) { Replace(&t->forms, "{\"gamma\", 1, 2}", "{\"gamma\", 2, 2}"); },
         "tools/builtin_names/descriptions.txt:9: gamma takes 2 arguments as the engine counts them; the entry gives "
         "1 or 2\n"
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 2 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"the same call of another routine",
         [](ReferenceTree* t, const ScratchDir&) {
             // Both names keep their count of 1, so only the routines disagree. The pages do not
             // show routines, hence no page differs and there is 1 problem.
             Replace(&t->table, "{\"alpha_too\", F_Alpha, 1}", "{\"alpha_too\", F_AlphaToo, 1}");
         },
         "tools/builtin_names/descriptions.txt:7: alpha_too and alpha are not registered with one routine\n"
         "builtin reference: 1 problem (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a kind no @kind line names",
         [](ReferenceTree* t, const ScratchDir&) { Replace(&t->descriptions, "alpha(x: real)", "alpha(x: reel)"); },
         "tools/builtin_names/descriptions.txt:6: reel is no kind (the @kind lines name them)\n"
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 2 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a needed argument after an optional one",
         [](ReferenceTree* t, const ScratchDir&) {
             // beta is registered with -1, so the new form raises no complaint about its count,
             // and the order of its arguments is reported by itself.
             Replace(&t->descriptions, "beta(value: any, ...)", "beta([value: any,] more: any)");
         },
         "tools/builtin_names/descriptions.txt:8: more, a needed argument, follows an optional one\n"
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 2 problems (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a page edited by hand",
         [](ReferenceTree*, const ScratchDir& top) {
             std::string page = top.Read("docs/builtins/first.md");
             // Alters the row of alpha on the page while its description stays the same, so only
             // the comparison of pages can notice it.
             Replace(&page, "The first one.", "The first one, edited.");
             top.Write("docs/builtins/first.md", page);
         },
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 1 problem (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a description changed without writing the pages again",
         [](ReferenceTree* t, const ScratchDir&) { Replace(&t->descriptions, "The second one.", "The 2nd."); },
         "docs/builtins/first.md: differs from what tools/builtin_names/reference.py writes\n"
         "builtin reference: 1 problem (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a page missing",
         [](ReferenceTree*, const ScratchDir& top) {
             // Removes the page after it was written; remove returns false if there was no such
             // file, which would fail here instead of passing for a missing page.
             ASSERT_TRUE(std::filesystem::remove(top.Path() + "/docs/builtins/names.md"));
         },
         "docs/builtins/names.md: missing\n"
         "builtin reference: 1 problem (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"a page of a family that is gone",
         [](ReferenceTree*, const ScratchDir& top) { top.Write("docs/builtins/old.md", "# Old\n"); },
         "docs/builtins/old.md: no page of the reference\n"
         "builtin reference: 1 problem (tools/builtin_names/reference.py writes the pages again)\nexit 1\n"},
        {"the language's own page is the writer's", [](ReferenceTree*, const ScratchDir& top) {
             // Unlike old.md in the case before, this page is accepted although the reference does
             // not write it.
             top.Write("docs/builtins/language.md", "# The language's forms\n");
         },
         "exit 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each call makes a scratch folder and a tree of its own, so no change carries over into
        // the next case.
        EXPECT_EQ(CheckAfter(c.change), c.output);
    }
}
