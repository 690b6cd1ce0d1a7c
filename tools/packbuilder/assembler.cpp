/*
 * Turns lines of textual instructions into script VM bytecode, together with the labels, name
 * references, source lines and positions that go with the bytes. Assemble empties the result and
 * starts an Assembler, whose Run tokenizes the text and hands it over line by line. A line's
 * mnemonic is looked up in the opcode table, its operands are folded into a 32-bit instruction
 * word and an operand buffer, and Emit appends both. Label branches are emitted unfinished and
 * patched once the last line is read, since a label may follow its use. The first error stops the
 * work and is the one reported.
 */
#include "packbuilder/assembler.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "packbuilder/tokenizer.h"
#include "script/vm/bytecode/instruction.h"
#include "script/vm/bytecode/old_numbering.h"
#include "script/vm/bytecode/opcode_table.h"
#include "script/vm/variable_reference.h"

namespace packbuilder {

namespace {

// Maps the word written before a variable's dot to a selector value. The word "stack" is absent
// because Assembler::Selector handles it apart, as it puts no selector in the instruction word.
struct SelectorName {
    const char* name;
    int32_t value;
};

constexpr SelectorName kSelectors[] = {
    {"self", SELECTOR_SELF},
    {"other", SELECTOR_OTHER},
    {"all", SELECTOR_ALL},
    {"noone", SELECTOR_NOONE},
    {"global", SELECTOR_GLOBAL},
    {"builtin", SELECTOR_BUILTIN},
    {"local", SELECTOR_LOCAL},
    {"localself", SELECTOR_LOCAL_THEN_SELF},
    {"target", SELECTOR_STACK_TARGET},
    {"member", SELECTOR_STACK_MEMBER},
    {"globalscope", SELECTOR_GLOBAL_SCOPE},
    {"localscope", SELECTOR_LOCAL_SCOPE},
    {"argscope", SELECTOR_ARGUMENT_SCOPE},
    {"unset", SELECTOR_UNSET},
    {"argument", SELECTOR_ARGUMENT},
    {"static", SELECTOR_STATIC},
};

// Maps a comparison's written name to the kind stored in bits 8-11 of the instruction word. A kind
// without a name here can still be written as a number from 0 to 15.
struct CompareName {
    const char* name;
    uint8_t kind;
};

constexpr CompareName kCompares[] = {
    {"lt", CMP_LESS},        {"le", CMP_LESS_EQUAL},        {"eq", CMP_EQUAL},
    {"ne", CMP_NOT_EQUAL},   {"ge", CMP_GREATER_EQUAL},     {"gt", CMP_GREATER},
    {"js_lt", CMP_JS_LESS},  {"js_gt", CMP_JS_GREATER},     {"js_le", CMP_JS_LESS_EQUAL},
    {"js_ge", CMP_JS_GREATER_EQUAL}, {"in", CMP_IN},        {"js_eq", CMP_JS_EQUAL},
    {"js_ne", CMP_JS_NOT_EQUAL}, {"strict_eq", CMP_STRICT_EQUAL}, {"strict_ne", CMP_STRICT_NOT_EQUAL},
};

// A selector popped from the stack rather than named in the word.
constexpr int32_t kSelectorFromStack = INT32_MIN;

// Accepts ASCII letters, '_', '@' and '$' anywhere and digits after the first character, so "a1"
// passes while "1a", "a.b" and an empty text fail. Labels, variables, functions and names offered
// to resolveName go through this test.
bool IsIdentifier(std::string_view s) {
    if (s.empty()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@' || c == '$';
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

// Tries the 16 values a four-bit type field can hold. The output is left alone when no suffix
// matches.
bool ParseTypeSuffix(std::string_view s, uint32_t* type) {
    for (uint32_t t = 0; t < 16; ++t) {
        const char* suffix = VM_TypeSuffix(t);
        // Words arrive here already split at their dots, so the table's suffix is compared from
        // its second character on.
        if (suffix != nullptr && s == suffix + 1) {
            *type = t;
            return true;
        }
    }
    return false;
}

// An instruction name resolved against the opcode table: the opcode and its types.
struct Resolved {
    const OpcodeInfo* info = nullptr;
    uint32_t types[2] = {0, 0};
    bool namedBreak = false;
    int16_t breakSubcode = 0;
};

// Splits at each dot and keeps empty parts: "push.l.v" gives three parts, "push." gives "push" and
// an empty one. The result has at least one part even for an empty word, so parts[0] can be read
// without a check. The views point into the caller's text and must not outlive it.
std::vector<std::string_view> SplitDots(std::string_view word) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = word.find('.', start);
        parts.push_back(word.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// A name may be a mnemonic of one or two parts ("push", "push.l") followed by one type suffix
// per type field the opcode uses; the split that fits is the one meant, so "push.l" is a push
// of an int64 and "push.l.v" a push of a local. Bare "call" is the call by index and the break
// forms default to the immediate type.
bool ResolveMnemonic(std::string_view word, Resolved* r) {
    std::vector<std::string_view> parts = SplitDots(word);
    // The two-part mnemonic is tried first. For "push.l" that leaves no suffix where a type is
    // needed, so the row is passed over and the next round reads "push" with suffix "l". For
    // "push.l.v" the first round already fits, with "v" as the type. Trying one part first could
    // take the second part of a longer mnemonic for a type.
    for (size_t k = parts.size() >= 2 ? 2 : 1; k >= 1; --k) {
        std::string mnemonic(parts[0]);
        if (k == 2) mnemonic += "." + std::string(parts[1]);
        size_t suffixCount = parts.size() - k;
        // An instruction word has two type fields, and the types array has room for no more than
        // that.
        if (suffixCount > 2) continue;
        uint32_t types[2] = {0, 0};
        bool typesOk = true;
        for (size_t i = 0; i < suffixCount; ++i) typesOk = typesOk && ParseTypeSuffix(parts[k + i], &types[i]);
        if (!typesOk) continue;

        for (size_t i = 0; i < VM_OpcodeCount; ++i) {
            const OpcodeInfo& e = VM_Opcodes[i];
            if (mnemonic != e.mnemonic) continue;
            size_t need = static_cast<size_t>(VM_TypeFieldCount(e.form));
            Resolved candidate;
            candidate.info = &e;
            if (suffixCount == need) {
                // A row may insist on its first type. Passing over it on a mismatch, rather than
                // failing, lets a later row with the same mnemonic be tried.
                if (need > 0 && e.firstType >= 0 && types[0] != static_cast<uint32_t>(e.firstType)) continue;
                candidate.types[0] = types[0];
                candidate.types[1] = types[1];
            } else if (suffixCount == 0 && (e.form == OpcodeForm::CallIndex || e.form == OpcodeForm::Break)) {
                candidate.types[0] = e.form == OpcodeForm::CallIndex ? VMT_INT32 : VMT_IMMEDIATE;
            } else {
                continue;
            }
            *r = candidate;
            return true;
        }
        // Names of single break subcodes are tried after the opcode table has failed for the same
        // split. The plain name "break" is skipped here because it names no particular subcode,
        // which would make it match the first one that carries it.
        for (int16_t s = -1; s >= -16 && suffixCount <= 1; --s) {
            const char* name = VM_BreakName(s);
            if (name == nullptr || std::strcmp(name, "break") == 0 || mnemonic != name) continue;
            r->info = VM_FindOpcode(OP_BREAK);
            r->types[0] = suffixCount == 1 ? types[0] : static_cast<uint32_t>(VMT_IMMEDIATE);
            r->namedBreak = true;
            r->breakSubcode = s;
            return true;
        }
    }
    return false;
}

// Holds the state of one assembly. The error and the branch list are not reset, so an instance
// serves a single Run, and the options and the output must outlive it.
class Assembler {
public:
    Assembler(const AssemblerOptions& options, AssembledCode* out) : m_options(options), m_out(out) {}

    bool Run(std::string_view text, int firstLine, std::string* error);

private:
    // A variable operand as written, before it is encoded. Either name or id is meaningful: a
    // named variable keeps id 0 and is recorded as a reference.
    struct VarRef {
        bool selectorInWord = true;
        int32_t selector = SELECTOR_SELF;
        std::string name; // empty when the id is given as a number
        uint32_t id = 0;
        // INDEX sets neither flag in the operand, NONE marks it as having no index, WRITE marks it
        // as for writing, and GROW sets both marks.
        enum { NONE, INDEX, WRITE, GROW } mode = NONE;
    };

    // A branch whose label is looked up after the last line. The line is kept because m_line has
    // moved on by then and the error message should name the branch.
    struct BranchFixup {
        uint32_t at;
        std::string label;
        int line;
    };

    // Keeps the first message, since later ones would tend to be consequences of it. Returning
    // false lets callers write "return Fail(...)".
    bool Fail(const std::string& what) {
        if (m_error.empty()) m_error = "line " + std::to_string(m_line) + ": " + what;
        return false;
    }

    bool Line(const std::vector<Token>& tokens);
    bool Instruction(const Resolved& r, const std::vector<Token>& t, size_t first);
    bool Operands(const Resolved& r, const std::vector<Token>& t, size_t i, uint32_t* word, ByteBuffer* operand);
    // With raw set, the word is written just as given: no check of the operand's size and no
    // change to the older numbering.
    bool Emit(uint32_t word, const ByteBuffer& operand, bool raw);

    bool Word(const std::vector<Token>& t, size_t i, std::string_view what, std::string* word);
    bool Integer(const std::vector<Token>& t, size_t i, int64_t min, int64_t max, std::string_view what,
                 int64_t* value);
    bool Selector(std::string_view text, int32_t* selector, bool* inWord);
    // A name standing for a number, resolved by the options; false (without failing) otherwise.
    bool Named(const std::vector<Token>& t, size_t i, int64_t* value) const;
    // What the options say of a word that is neither a number nor a name they know; empty when
    // they say nothing.
    std::string Unnamed(const std::string& word) const;
    bool ParseVarRef(const std::vector<Token>& t, size_t i, int32_t defaultSelector, VarRef* ref);
    bool VarRefOperand(const VarRef& ref, uint32_t* word, ByteBuffer* operand);
    bool Constant(uint32_t type, const std::vector<Token>& t, size_t i, uint32_t* word, ByteBuffer* operand);
    bool BranchTarget(const std::vector<Token>& t, size_t i, uint32_t* word);

    // Kept by reference, so the options must live as long as the assembler does.
    const AssemblerOptions& m_options;
    AssembledCode* m_out;
    std::string m_error;
    int m_line = 0;
    std::vector<BranchFixup> m_branches;
    // References of the instruction being assembled, kept once it is emitted.
    std::vector<CodeReference> m_pending;
};

// A missing token and a quoted text fail alike, so callers may pass an index beyond the end of the
// line.
bool Assembler::Word(const std::vector<Token>& t, size_t i, std::string_view what, std::string* word) {
    if (i >= t.size() || t[i].kind != Token::WORD) return Fail("expected " + std::string(what));
    *word = t[i].text;
    return true;
}

bool Assembler::Integer(const std::vector<Token>& t, size_t i, int64_t min, int64_t max, std::string_view what,
                        int64_t* value) {
    std::string word;
    if (!Word(t, i, what, &word)) return false;
    if (!ParseInteger(word, min, max, value)) {
        // An explanation from the options, such as a likely misspelling, says more than the range
        // message and so comes first.
        if (std::string why = Unnamed(word); !why.empty()) return Fail(why);
        return Fail(std::string(what) + " must be an integer from " + std::to_string(min) + " to " +
                    std::to_string(max) + ", not " + word);
    }
    return true;
}

std::string Assembler::Unnamed(const std::string& word) const {
    return m_options.explainName ? m_options.explainName(word) : std::string();
}

// Leaves m_error untouched on false, which lets callers write "!Named(...) && !Integer(...)" and
// have Integer report the failure. The words true and false are never offered to resolveName.
bool Assembler::Named(const std::vector<Token>& t, size_t i, int64_t* value) const {
    return i < t.size() && t[i].kind == Token::WORD && m_options.resolveName && IsIdentifier(t[i].text) &&
           t[i].text != "true" && t[i].text != "false" && m_options.resolveName(t[i].text, value);
}

// Tries "stack", then the named selectors, then a plain number. Callers must look at inWord to
// tell a stack selector from a written one, because INT32_MIN is also within the numeric range.
bool Assembler::Selector(std::string_view text, int32_t* selector, bool* inWord) {
    *inWord = true;
    if (text == "stack") {
        *inWord = false;
        *selector = kSelectorFromStack;
        return true;
    }
    for (const SelectorName& s : kSelectors) {
        if (text == s.name) {
            *selector = s.value;
            return true;
        }
    }
    int64_t value;
    if (ParseInteger(text, INT32_MIN, INT32_MAX, &value)) {
        *selector = static_cast<int32_t>(value);
        return true;
    }
    return Fail("unknown instance selector " + std::string(text));
}

// Reads the variable and the optional flag after it, taking all the remaining tokens of the line.
// Passing kSelectorFromStack as the default means there is no default: a bare "x" then fails and
// "self.x" is needed.
bool Assembler::ParseVarRef(const std::vector<Token>& t, size_t i, int32_t defaultSelector, VarRef* ref) {
    std::string word;
    if (!Word(t, i, "a variable (selector.name)", &word)) return false;
    // The selector is everything before the last dot, so that "-9.x" and "12.x" read as numbers.
    size_t dot = word.rfind('.');
    std::string_view name = word;
    if (dot != std::string::npos) {
        if (!Selector(std::string_view(word).substr(0, dot), &ref->selector, &ref->selectorInWord)) return false;
        name = std::string_view(word).substr(dot + 1);
    } else if (defaultSelector == kSelectorFromStack) {
        return Fail("the variable " + word + " needs an instance selector, as in self." + word);
    } else {
        ref->selector = defaultSelector;
    }
    int64_t id;
    // A numeric name is taken as the variable's id itself, as in "self.5", and produces no
    // reference. The upper bound keeps it clear of the flag bits that share the operand.
    if (ParseInteger(name, 0, VARREF_ID_MASK, &id)) {
        ref->id = static_cast<uint32_t>(id);
    } else if (IsIdentifier(name)) {
        ref->name = std::string(name);
    } else {
        return Fail("bad variable name " + std::string(name));
    }
    for (size_t j = i + 1; j < t.size(); ++j) {
        const std::string& flag = t[j].text;
        // Checked before the flag is read, so any second word after the variable is refused, even
        // a repeated one.
        if (ref->mode != VarRef::NONE) return Fail("a variable takes one of index, write or grow, not two");
        if (flag == "index") {
            ref->mode = VarRef::INDEX;
        } else if (flag == "write") {
            ref->mode = VarRef::WRITE;
        } else if (flag == "grow") {
            ref->mode = VarRef::GROW;
        } else {
            return Fail("unexpected " + flag + " after the variable (index, write or grow may follow)");
        }
    }
    return true;
}

// Builds the 32-bit operand from the id and flag bits, and puts a written selector into bits 15-0
// of the instruction word. Those bits must still be clear, as the selector is OR-ed in.
bool Assembler::VarRefOperand(const VarRef& ref, uint32_t* word, ByteBuffer* operand) {
    uint32_t value = ref.id & VARREF_ID_MASK;
    if (ref.mode == VarRef::NONE || ref.mode == VarRef::GROW) value |= VARREF_NO_INDEX;
    if (ref.mode == VarRef::WRITE || ref.mode == VarRef::GROW) value |= VARREF_FOR_WRITE;
    if (ref.selectorInWord) {
        value |= VARREF_SELECTOR_IN_WORD;
        int64_t selector = ref.selector;
        // Instance ids start at a base too large to be mixed with the other selectors, so they are
        // stored relative to it, with a flag that tells the reader to add it back.
        if (selector >= VARREF_INSTANCE_ID_BASE) {
            value |= VARREF_INSTANCE_ID;
            selector -= VARREF_INSTANCE_ID_BASE;
        }
        // The cast to 16 bits would drop high bits without notice, so the range is checked first.
        // A selector of -1 fits and is stored as 0xFFFF.
        if (selector < INT16_MIN || selector > INT16_MAX) {
            return Fail("the instance selector " + std::to_string(ref.selector) + " does not fit the word");
        }
        *word |= static_cast<uint16_t>(selector);
    }
    operand->U32(value);
    // The name goes into a reference while the operand's id stays 0. The opcode noted here is the
    // current one, since Emit changes the numbering later; the offset 0 is a placeholder that Emit
    // fills in.
    if (!ref.name.empty()) {
        m_pending.push_back(CodeReference{CodeOccurrence::VARIABLE, ref.name, ref.selector, VM_OpcodeByte(*word), 0});
    }
    return true;
}

// Encodes a value of the given type. Most types append to the operand buffer, while an immediate
// goes into bits 15-0 of the word and takes no operand bytes.
bool Assembler::Constant(uint32_t type, const std::vector<Token>& t, size_t i, uint32_t* word,
                         ByteBuffer* operand) {
    int64_t integer;
    double real;
    std::string text;
    switch (type) {
    case VMT_DOUBLE:
    case VMT_FLOAT:
        if (!Word(t, i, "a number", &text)) return false;
        if (Named(t, i, &integer)) {
            real = static_cast<double>(integer);
        } else if (!ParseReal(text, &real)) {
            if (std::string why = Unnamed(text); !why.empty()) return Fail(why);
            return Fail("bad number " + text);
        }
        if (type == VMT_DOUBLE) {
            operand->F64(real);
        } else {
            operand->F32(static_cast<float>(real));
        }
        return true;
    case VMT_INT32:
    case VMT_VARIABLE: // a break operand of variable type is a plain word
        // The range spans both signed and unsigned 32-bit spellings: -1 and 4294967295 are both
        // stored as 0xFFFFFFFF.
        if (!Named(t, i, &integer) && !Integer(t, i, INT32_MIN, UINT32_MAX, "the value", &integer)) return false;
        operand->U32(static_cast<uint32_t>(integer));
        return true;
    case VMT_INT64:
        if (!Named(t, i, &integer) && !Integer(t, i, INT64_MIN, INT64_MAX, "the value", &integer)) return false;
        operand->U64(static_cast<uint64_t>(integer));
        return true;
    case VMT_BOOL:
        if (!Word(t, i, "true or false", &text)) return false;
        if (text == "true" || text == "1") {
            // A bool takes a full 32-bit operand.
            operand->U32(1);
        } else if (text == "false" || text == "0") {
            operand->U32(0);
        } else {
            return Fail("a bool is true or false, not " + text);
        }
        return true;
    case VMT_STRING:
        // Quoted text is turned into a table index by the caller's function; an unquoted token
        // must already be an index.
        if (i < t.size() && t[i].kind == Token::STRING) {
            if (!m_options.internString) return Fail("this code has no string table to put the text in");
            operand->U32(m_options.internString(t[i].text));
            return true;
        }
        if (!Integer(t, i, 0, UINT32_MAX, "a quoted text or a string index", &integer)) return false;
        operand->U32(static_cast<uint32_t>(integer));
        return true;
    case VMT_DEBUG_STRING:
        if (!Integer(t, i, 0, UINT32_MAX, "a string index", &integer)) return false;
        operand->U32(static_cast<uint32_t>(integer));
        return true;
    case VMT_IMMEDIATE:
        // A name whose number does not fit 16 bits falls through to Integer, which rejects the
        // word and reports the error.
        if (!(Named(t, i, &integer) && integer >= INT16_MIN && integer <= INT16_MAX) &&
            !Integer(t, i, INT16_MIN, INT16_MAX, "the value", &integer)) {
            return false;
        }
        *word |= static_cast<uint16_t>(integer);
        return true;
    default: // delete and undefined carry nothing
        return true;
    }
}

// A number is an offset in words and is encoded at once. A label is noted for Run to patch, and
// the word keeps its offset bits as they were until then.
bool Assembler::BranchTarget(const std::vector<Token>& t, size_t i, uint32_t* word) {
    std::string target;
    if (!Word(t, i, "a label or a word offset", &target)) return false;
    int64_t words;
    if (ParseInteger(target, INT32_MIN, INT32_MAX, &words)) {
        if (!VM_BranchOffsetFits(words)) return Fail("the branch offset " + target + " does not fit 23 bits");
        *word = VM_WithBranchOffset(*word, static_cast<int32_t>(words));
        return true;
    }
    if (!IsIdentifier(target)) return Fail("bad label " + target);
    // The current size of the output is where this instruction's word will land, because nothing
    // is appended between here and Emit.
    m_branches.push_back(BranchFixup{static_cast<uint32_t>(m_out->bytes.size()), target, m_line});
    return true;
}

// Reads the operands from token i on, adding to the word and the operand buffer but not to the
// output bytes. Forms that take the rest of the line return directly; the others set expectedEnd,
// so that leftover tokens are refused at the bottom.
bool Assembler::Operands(const Resolved& r, const std::vector<Token>& t, size_t i, uint32_t* word,
                         ByteBuffer* operand) {
    const OpcodeForm form = r.info->form;
    const uint32_t t1 = r.types[0];
    int64_t value;
    size_t expectedEnd = i; // operand tokens end here unless a form consumes the rest itself

    switch (form) {
    case OpcodeForm::Operator:
    case OpcodeForm::Unary:
        // Subcode and "unsigned" may come in either order, as bit 15 lies outside the subcode's
        // bits 8-11. Those bits are cleared before a subcode is stored, so of two subcodes the
        // last one counts.
        for (; i < t.size(); ++i) {
            if (r.info->byte == OP_SHR && t[i].text == "unsigned") {
                *word |= 0x8000;
            } else if (ParseInteger(t[i].text, 0, 15, &value)) {
                *word = (*word & ~0xF00u) | (static_cast<uint32_t>(value) << 8);
            } else {
                return Fail("expected a subcode from 0 to 15, not " + t[i].text);
            }
        }
        return true;
    case OpcodeForm::Compare: {
        std::string kind;
        if (!Word(t, i, "a comparison kind (lt, le, eq, ne, ge, gt, ...)", &kind)) return false;
        bool found = false;
        for (const CompareName& c : kCompares) {
            if (kind == c.name) {
                value = c.kind;
                found = true;
            }
        }
        if (!found && !ParseInteger(kind, 0, 15, &value)) return Fail("unknown comparison kind " + kind);
        *word |= static_cast<uint32_t>(value) << 8;
        expectedEnd = i + 1;
        break;
    }
    case OpcodeForm::Push:
        if (t1 == VMT_VARIABLE) {
            VarRef ref;
            return ParseVarRef(t, i, kSelectorFromStack, &ref) && VarRefOperand(ref, word, operand);
        }
        if (!Constant(t1, t, i, word, operand)) return false;
        // Delete and undefined have no written value, so a token after them is an error.
        expectedEnd = (t1 == VMT_DELETE || t1 == VMT_UNDEFINED) ? i : i + 1;
        break;
    case OpcodeForm::PushVariable: {
        // These opcodes imply a selector, used when the name has no dot. Under OP_PUSH_LOCAL, "x"
        // means the same as "local.x"; a selector written out replaces the default.
        int32_t selector = r.info->byte == OP_PUSH_LOCAL    ? SELECTOR_LOCAL
                           : r.info->byte == OP_PUSH_GLOBAL ? SELECTOR_GLOBAL
                                                            : SELECTOR_BUILTIN;
        VarRef ref;
        return ParseVarRef(t, i, selector, &ref) && VarRefOperand(ref, word, operand);
    }
    case OpcodeForm::PushImmediate:
        if (!(Named(t, i, &value) && value >= INT16_MIN && value <= INT16_MAX) &&
            !Integer(t, i, INT16_MIN, INT16_MAX, "a 16-bit value", &value)) {
            return false;
        }
        *word |= static_cast<uint16_t>(value);
        expectedEnd = i + 1;
        break;
    case OpcodeForm::PushNoOperand:
    case OpcodeForm::PopNoOperand: {
        std::string text;
        int32_t selector;
        bool inWord;
        if (!Word(t, i, "an instance selector", &text) || !Selector(text, &selector, &inWord)) return false;
        // These forms have no operand word, so the selector has to fit in 16 bits and cannot come
        // from the stack.
        if (!inWord || selector < INT16_MIN || selector > INT16_MAX) {
            return Fail("the selector " + text + " does not fit bits 15-0");
        }
        *word |= static_cast<uint16_t>(selector);
        expectedEnd = i + 1;
        break;
    }
    case OpcodeForm::Pop:
        if (t1 == VMT_IMMEDIATE) { // the swap form: its fields stand in bits 15-0
            // Both signed and unsigned spellings of the 16 bits are accepted: -1 and 65535 give
            // the same fields.
            if (!Integer(t, i, INT16_MIN, UINT16_MAX, "the swap fields", &value)) return false;
            *word |= static_cast<uint16_t>(value);
            expectedEnd = i + 1;
            break;
        } else {
            VarRef ref;
            return ParseVarRef(t, i, kSelectorFromStack, &ref) && VarRefOperand(ref, word, operand);
        }
    case OpcodeForm::Dup:
        // The swap form sets bit 15, with the count moved over in bits 14-11 and the count moved
        // in bits 10-0. For "swap 2 3" this gives 0x8000 | 0x1800 | 2 = 0x9802.
        if (i < t.size() && t[i].text == "swap") {
            int64_t moved, over;
            if (!Integer(t, i + 1, 0, 0x7FF, "the count of items moved", &moved) ||
                !Integer(t, i + 2, 0, 15, "the count of items moved over", &over)) {
                return false;
            }
            *word |= 0x8000 | static_cast<uint32_t>(over << 11) | static_cast<uint32_t>(moved);
            expectedEnd = i + 3;
        } else {
            // The limit keeps bit 15 clear, as it marks the swap form. The number written is one
            // less than the items duplicated, so 0 duplicates one.
            if (!Integer(t, i, 0, 0x7FFF, "the count field (items - 1)", &value)) return false;
            *word |= static_cast<uint32_t>(value);
            expectedEnd = i + 1;
        }
        break;
    case OpcodeForm::CallIndex: {
        std::string target;
        if (!Word(t, i, "a function name or index", &target)) return false;
        if (ParseInteger(target, INT32_MIN, INT32_MAX, &value)) {
            operand->U32(static_cast<uint32_t>(value));
        } else if (IsIdentifier(target)) {
            // A named function gets a zero operand of the same four bytes as an index, plus a
            // reference that tells where the real index belongs.
            operand->U32(0);
            m_pending.push_back(CodeReference{CodeOccurrence::FUNCTION, target, 0, r.info->byte, 0});
        } else {
            return Fail("bad function name " + target);
        }
        if (!Integer(t, i + 1, 0, UINT16_MAX, "the argument count", &value)) return false;
        *word |= static_cast<uint32_t>(value);
        // The reference was queued before the argument count was read, so the count is added to it
        // now. The list was emptied when the instruction began, so it can only hold this call.
        for (CodeReference& ref : m_pending) {
            if (ref.kind == CodeOccurrence::FUNCTION) ref.arguments = static_cast<int32_t>(value);
        }
        expectedEnd = i + 2;
        break;
    }
    case OpcodeForm::CallValue:
        if (!Integer(t, i, 0, UINT16_MAX, "the argument count", &value)) return false;
        *word |= static_cast<uint32_t>(value);
        expectedEnd = i + 1;
        break;
    case OpcodeForm::Return:
    case OpcodeForm::Exit:
    case OpcodeForm::Discard:
        break;
    case OpcodeForm::Branch:
        if (r.info->byte == OP_POPENV && i < t.size() && t[i].text == "leave") {
            *word |= 0x00F00000; // the leaving form takes no branch
            expectedEnd = i + 1;
            break;
        }
        // The word "struct" sets bit 23, just above the 23-bit branch offset, and must stand
        // before the target.
        if (r.info->byte == OP_PUSHENV && i < t.size() && t[i].text == "struct") {
            *word |= 0x00800000; // the target is a struct value on the stack
            ++i;
        }
        if (!BranchTarget(t, i, word)) return false;
        expectedEnd = i + 1;
        break;
    case OpcodeForm::Break: {
        int16_t subcode = r.breakSubcode;
        // A named break already has its subcode, so its first token is the operand. For the plain
        // form, "break.i -10 7" puts 0xFFF6 in bits 15-0 and 7 in the operand.
        if (!r.namedBreak && i < t.size()) {
            if (!Integer(t, i, INT16_MIN, INT16_MAX, "the break subcode", &value)) return false;
            subcode = static_cast<int16_t>(value);
            ++i;
        }
        *word |= static_cast<uint16_t>(subcode);
        expectedEnd = i;
        if (VM_OperandSizes[t1] > 0) {
            if (!Constant(t1, t, i, word, operand)) return false;
            expectedEnd = i + 1;
        }
        break;
    }
    }
    if (expectedEnd < t.size()) return Fail("unexpected " + t[expectedEnd].text);
    return true;
}

// Appends one finished instruction with its source line and references. The checks come before
// anything is written, so a refused instruction leaves no partial bytes behind.
bool Assembler::Emit(uint32_t word, const ByteBuffer& operand, bool raw) {
    // Compared while the word still has its current opcode, which is what the operand size is
    // worked out from; renumbering first would upset the check.
    if (!raw && operand.Size() != VM_OperandSize(word)) {
        return Fail(std::string("this type gives the operand ") + std::to_string(VM_OperandSize(word)) +
                    " bytes, but the instruction's operand is " + std::to_string(operand.Size()));
    }
    if (!raw && m_options.olderNumbering) {
        std::string why;
        if (!ToOlderNumbering(word, &word, &why)) return Fail(why);
    }
    auto at = static_cast<uint32_t>(m_out->bytes.size());
    uint8_t bytes[4];
    VM_WriteWord(bytes, word);
    m_out->bytes.insert(m_out->bytes.end(), bytes, bytes + 4);
    m_out->bytes.insert(m_out->bytes.end(), operand.Data().begin(), operand.Data().end());
    // Offsets only grow from one call to the next, which keeps this list sorted for the binary
    // search in LineAt.
    m_out->lines.emplace_back(at, m_line);
    // Only now is the instruction's offset settled, so the queued references get it here. Clearing
    // the list afterwards keeps them from being attached to the next instruction too.
    for (CodeReference& ref : m_pending) {
        ref.at = at;
        ref.line = m_line;
        m_out->references.push_back(ref);
    }
    m_pending.clear();
    return true;
}

// The token at first is the mnemonic and its operands follow. The low bits of the word start at
// zero because Operands mostly ORs values into them.
bool Assembler::Instruction(const Resolved& r, const std::vector<Token>& t, size_t first) {
    uint32_t word = VM_MakeWord(r.info->byte, r.types[0], r.types[1], 0);
    ByteBuffer operand;
    m_pending.clear();
    if (!Operands(r, t, first + 1, &word, &operand)) return false;
    return Emit(word, operand, false);
}

// Handles one line, which must have at least one token: an optional label, then nothing, a
// directive or an instruction.
bool Assembler::Line(const std::vector<Token>& t) {
    m_line = t.front().line;
    size_t i = 0;
    if (t[0].kind == Token::WORD && t[0].text.size() > 1 && t[0].text.back() == ':') {
        std::string label = t[0].text.substr(0, t[0].text.size() - 1);
        if (!IsIdentifier(label)) return Fail("bad label " + label);
        // A label stands for the offset of the next instruction, or for the end of the code if
        // none follows. emplace does not overwrite, so a second definition is caught here and the
        // first one kept.
        if (!m_out->labels.emplace(label, static_cast<uint32_t>(m_out->bytes.size())).second) {
            return Fail("the label " + label + " is defined twice");
        }
        i = 1;
    }
    if (i == t.size()) return true;
    if (t[i].kind != Token::WORD) return Fail("expected an instruction");
    // Emits no bytes. After 12 bytes of code, ".pos 7" appends 12 and then 7 to the flat list of
    // pairs.
    if (t[i].text == ".pos") {
        int64_t value;
        if (!Integer(t, i + 1, INT32_MIN, UINT32_MAX, "the source position", &value)) return false;
        if (i + 2 < t.size()) return Fail("unexpected " + t[i + 2].text);
        m_out->positions.push_back(static_cast<uint32_t>(m_out->bytes.size()));
        m_out->positions.push_back(static_cast<uint32_t>(value));
        return true;
    }
    if (t[i].text == ".word") {
        int64_t value;
        if (!Integer(t, i + 1, INT32_MIN, UINT32_MAX, "the word", &value)) return false;
        if (i + 2 < t.size()) return Fail("unexpected " + t[i + 2].text);
        return Emit(static_cast<uint32_t>(value), ByteBuffer(), true);
    }
    Resolved r;
    if (!ResolveMnemonic(t[i].text, &r)) return Fail("unknown instruction " + t[i].text);
    return Instruction(r, t, i);
}

// Works in two passes: the lines first, then the branches to labels. Tokenizer errors go straight
// to the caller, later ones through m_error. After a failure the output may hold part of the code
// and must not be used.
bool Assembler::Run(std::string_view text, int firstLine, std::string* error) {
    std::vector<Token> tokens;
    if (!Tokenize(text, firstLine, &tokens, error)) return false;
    for (const std::vector<Token>& line : SplitLines(tokens)) {
        if (!Line(line)) break;
    }
    for (const BranchFixup& b : m_branches) {
        if (!m_error.empty()) break;
        // Makes Fail name the line of the branch instead of the last line read.
        m_line = b.line;
        auto label = m_out->labels.find(b.label);
        if (label == m_out->labels.end()) {
            Fail("no label " + b.label);
            break;
        }
        // Offsets count words from the branch's own word. A branch at byte 8 to a label at byte 20
        // gets 3; one at 16 back to 4 gets -3, which needs the signed 64-bit subtraction.
        int64_t words = (static_cast<int64_t>(label->second) - b.at) / 4;
        if (!VM_BranchOffsetFits(words)) {
            Fail("the label " + b.label + " is too far for a branch");
            break;
        }
        // The word is read back from the output, so it may already be in the older numbering. That
        // does no harm, since renumbering a branch changes its top byte and leaves the offset bits
        // alone.
        uint32_t word = VM_ReadWord(m_out->bytes.data() + b.at);
        VM_WriteWord(m_out->bytes.data() + b.at, VM_WithBranchOffset(word, static_cast<int32_t>(words)));
    }
    if (!m_error.empty()) {
        *error = m_error;
        return false;
    }
    return true;
}

} // namespace

int AssembledCode::LineAt(uint32_t offset) const {
    // INT32_MIN sorts before any real line, so the search lands on the first entry at this offset
    // or, failing that, a later one. With entries {0, 1} and {8, 2}, offset 8 gives 2, while
    // offset 4 also lands on {8, 2} and gives 0.
    auto found = std::lower_bound(lines.begin(), lines.end(), std::make_pair(offset, INT32_MIN));
    return found != lines.end() && found->first == offset ? found->second : 0;
}

// Replaces the low five bits of the opcode byte, its slot, and keeps the upper three. The word is
// passed by value, so older may point at the caller's own copy, as Emit does. On failure older is
// not written.
bool ToOlderNumbering(uint32_t word, uint32_t* older, std::string* why) {
    uint32_t byte = word >> 24;
    uint32_t slot = byte & 0x1F;
    int oldSlot = -1;
    if (slot == OP_SET) {
        uint32_t kind = VM_Subcode(word);
        // The older numbering had one opcode per typed comparison and no other kinds.
        if (kind >= CMP_LESS && kind <= CMP_GREATER) {
            *older = (((byte & 0xE0) | (0x10 + kind)) << 24) | (word & 0x00FF00FF);
            return true;
        }
        *why = "the comparison kind " + std::to_string(kind) + " has no form in the older numbering";
        return false;
    }
    // The table leads from old slots to current ones, so it is searched backwards; if several old
    // slots lead to the same current one, the lowest is taken.
    for (int s = 0; s < 32; ++s) {
        if (VM_OldSlotRemap[s] == slot) {
            oldSlot = s;
            break;
        }
    }
    // Older code discards with slot 31, which the current numbering keeps and hands to the
    // handler it shares with popz.
    if (slot == (OP_POPZ & 0x1F)) oldSlot = 31;
    if (oldSlot < 0) {
        *why = std::string(VM_OpcodeName(static_cast<uint8_t>(byte))) + " has no form in the older numbering";
        return false;
    }
    *older = (((byte & 0xE0) | static_cast<uint32_t>(oldSlot)) << 24) | (word & 0x00FFFFFF);
    return true;
}

// Discards whatever out held before, so results of separate calls do not add up. The options are
// used only during the call.
bool Assemble(std::string_view text, int firstLine, const AssemblerOptions& options, AssembledCode* out,
              std::string* error) {
    *out = AssembledCode{};
    Assembler assembler(options, out);
    return assembler.Run(text, firstLine, error);
}

} // namespace packbuilder
