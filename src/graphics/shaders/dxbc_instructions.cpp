/*
 * Describes the shader-model-4/5 opcodes to the translation in one table built at compile time,
 * with a second table that turns an opcode into a row number. The stream reader looks up each
 * instruction by opcode, stops at a row with a refusal, and otherwise gathers the row's GLSL
 * version and known library faults, then checks the operands read against the row's counts.
 * Lookups hand out pointers into the static table, so a row's address is its identity and stays
 * valid for the whole run. Four further rows stand outside the table, for forms of declarations
 * that need more than their plain opcode does.
 */
#include "graphics/shaders/dxbc_instructions.h"

#include <array>

namespace {

// Extension names, kept in the rows as bare pointers. They matter only beside a version above 330,
// since a 3.30 row passes null.
constexpr const char* kGpuShader5 = "GL_ARB_gpu_shader5";
constexpr const char* kPacking = "GL_ARB_shading_language_packing";
constexpr const char* kDerivativeControl = "GL_ARB_derivative_control";
constexpr const char* kFp64 = "GL_ARB_gpu_shader_fp64";
constexpr const char* kSampleShading = "GL_ARB_sample_shading";

// Refusal reasons finish the sentence "the program's emit instruction cannot be translated: ",
// hence the lower case and the missing full stop.
constexpr const char* kGeometry = "it belongs to geometry programs";
constexpr const char* kHull = "it belongs to hull and domain programs";
constexpr const char* kCompute = "it belongs to compute programs";
// The game's shaders reach the device with constant buffers, textures and samplers only.
constexpr const char* kViews =
    "unordered-access views are not bound to a game's shader (its container names none)";
constexpr const char* kLinkage = "interfaces and function tables (class linkage) have no GLSL form";
constexpr const char* kDebug = "it stops a program under a shader debugger, which a game's run has not";
constexpr const char* kSad = "GLSL has no masked sum of absolute differences";
constexpr const char* kLod = "vkd3d-shader 1.2 gives GLSL's textureQueryLod all four components of the coordinate "
                             "(which the GLSL compiler refuses), and stores its two results as four";
// The whole program is refused at this declaration, though the library would pass over it.
// CheckRegisters also turns down an input or output indexed by a register, with a message of its
// own.
constexpr const char* kIndexRange =
    "vkd3d-shader 1.2 ignores it, and cannot index inputs and outputs by a register";

// What vkd3d-shader 1.2 cannot read: named when it refuses a program that holds them.
constexpr const char* kUnread = "vkd3d-shader 1.2 does not read it";
// Used as a fault, not a refusal: call, callc and label still have their operands and nesting
// checked, and are reported through libraryFaults.
constexpr const char* kSubroutines = "vkd3d-shader 1.2 does not read subroutines";
// Also a fault, so these rows pass the table's test. ReadOperand still fails a program whose
// double instruction holds a 64-bit immediate.
constexpr const char* kDoubles = "vkd3d-shader 1.2 has no double-precision instructions";

// Plain instructions (GLSL 3.30).
constexpr DxbcInstruction Op(uint16_t opcode, const char* name, uint8_t destinations, uint8_t sources) {
    // The two counts are a check, not a hint: Instruction fails unless the operands it reads
    // number exactly destinations plus sources, destinations first. So mad (1, 3) must have four
    // operands, and so must imul (2, 2). Declarations carry 0 and 0, as Declaration reads their
    // words by form.
    return {opcode, name, destinations, sources, 330, nullptr, nullptr, nullptr};
}
// Instructions whose built-ins a later GLSL, or an extension, gives.
constexpr DxbcInstruction Needs(uint16_t opcode, const char* name, uint8_t destinations, uint8_t sources,
                                uint16_t glsl, const char* extension) {
    // The version must be above 330 to have an effect: Need then raises the program's version to
    // the greatest seen and lists the row once. A program with gather4 (400) and f32tof16 (420)
    // ends at 420.
    return {opcode, name, destinations, sources, glsl, extension, nullptr, nullptr};
}
constexpr DxbcInstruction Refused(uint16_t opcode, const char* name, uint8_t destinations, uint8_t sources,
                                  const char* why) {
    // The reader stops at the reason before it calls Need or reads an operand, so a refused row's
    // counts are not compared with the stream and its 330 raises nothing.
    return {opcode, name, destinations, sources, 330, nullptr, why, nullptr};
}
// Instructions vkd3d-shader 1.2 refuses or gets wrong in its own way.
constexpr DxbcInstruction Faulty(DxbcInstruction row, const char* fault) {
    // The row is a copy, so this wraps the result of Op or Needs alike and keeps its version and
    // extension, changing the fault alone.
    row.fault = fault;
    return row;
}

// Rows follow opcode order but a row's position is not its opcode: 107, 112 and 209 are skipped,
// so opcode 108 sits at row 107. Each opcode and each name must stand once. Names steer the code
// too: IsDeclaration takes a "dcl_" prefix as the sign of a declaration. Where the rewriter's
// kRoles has a string for an opcode, its length must equal that row's destinations plus sources,
// since it is subscripted by operand number.
constexpr DxbcInstruction kInstructions[] = {
    Op(0, "add", 1, 2),
    Op(1, "and", 1, 2),
    Op(2, "break", 0, 0),
    Op(3, "breakc", 0, 1),
    Faulty(Op(4, "call", 0, 1), kSubroutines),
    Faulty(Op(5, "callc", 0, 2), kSubroutines),
    Op(6, "case", 0, 1),
    Op(7, "continue", 0, 0),
    Op(8, "continuec", 0, 1),
    Refused(9, "cut", 0, 0, kGeometry),
    Op(10, "default", 0, 0),
    Op(11, "deriv_rtx", 1, 1),
    Op(12, "deriv_rty", 1, 1),
    Op(13, "discard", 0, 1),
    Op(14, "div", 1, 2),
    Op(15, "dp2", 1, 2),
    Op(16, "dp3", 1, 2),
    Op(17, "dp4", 1, 2),
    Op(18, "else", 0, 0),
    Refused(19, "emit", 0, 0, kGeometry),
    Refused(20, "emitThenCut", 0, 0, kGeometry),
    Op(21, "endif", 0, 0),
    Op(22, "endloop", 0, 0),
    Op(23, "endswitch", 0, 0),
    Op(24, "eq", 1, 2),
    Op(25, "exp", 1, 1),
    Op(26, "frc", 1, 1),
    Op(27, "ftoi", 1, 1),
    Op(28, "ftou", 1, 1),
    Op(29, "ge", 1, 2),
    Op(30, "iadd", 1, 2),
    Op(31, "if", 0, 1),
    Op(32, "ieq", 1, 2),
    Op(33, "ige", 1, 2),
    Op(34, "ilt", 1, 2),
    Op(35, "imad", 1, 3),
    Op(36, "imax", 1, 2),
    Op(37, "imin", 1, 2),
    Op(38, "imul", 2, 2),
    Op(39, "ine", 1, 2),
    Op(40, "ineg", 1, 1),
    Op(41, "ishl", 1, 2),
    Op(42, "ishr", 1, 2),
    Op(43, "itof", 1, 1),
    Faulty(Op(44, "label", 0, 1), kSubroutines),
    Op(45, "ld", 1, 2),
    Op(46, "ld_ms", 1, 3),
    Op(47, "log", 1, 1),
    Op(48, "loop", 0, 0),
    Op(49, "lt", 1, 2),
    Op(50, "mad", 1, 3),
    Op(51, "min", 1, 2),
    Op(52, "max", 1, 2),
    Op(53, "customdata", 0, 0),
    Op(54, "mov", 1, 1),
    Op(55, "movc", 1, 3),
    Op(56, "mul", 1, 2),
    Op(57, "ne", 1, 2),
    Op(58, "nop", 0, 0),
    Op(59, "not", 1, 1),
    Op(60, "or", 1, 2),
    Op(61, "resinfo", 1, 2),
    Op(62, "ret", 0, 0),
    Op(63, "retc", 0, 1),
    Op(64, "round_ne", 1, 1),
    Op(65, "round_ni", 1, 1),
    Op(66, "round_pi", 1, 1),
    Op(67, "round_z", 1, 1),
    Op(68, "rsq", 1, 1),
    Op(69, "sample", 1, 3),
    Op(70, "sample_c", 1, 4),
    Op(71, "sample_c_lz", 1, 4),
    Op(72, "sample_l", 1, 4),
    Op(73, "sample_d", 1, 5),
    Op(74, "sample_b", 1, 4),
    Op(75, "sqrt", 1, 1),
    Op(76, "switch", 0, 1),
    Op(77, "sincos", 2, 1),
    Op(78, "udiv", 2, 2),
    Op(79, "ult", 1, 2),
    Op(80, "uge", 1, 2),
    Op(81, "umul", 2, 2),
    Op(82, "umad", 1, 3),
    Op(83, "umax", 1, 2),
    Op(84, "umin", 1, 2),
    Op(85, "ushr", 1, 2),
    Op(86, "utof", 1, 1),
    Op(87, "xor", 1, 2),
    Op(88, "dcl_resource", 0, 0),
    Op(89, "dcl_constantbuffer", 0, 0),
    Op(90, "dcl_sampler", 0, 0),
    Refused(91, "dcl_indexrange", 0, 0, kIndexRange),
    Refused(92, "dcl_outputtopology", 0, 0, kGeometry),
    Refused(93, "dcl_inputprimitive", 0, 0, kGeometry),
    Refused(94, "dcl_maxout", 0, 0, kGeometry),
    Op(95, "dcl_input", 0, 0),
    Op(96, "dcl_input_sgv", 0, 0),
    Op(97, "dcl_input_siv", 0, 0),
    Op(98, "dcl_input_ps", 0, 0),
    Op(99, "dcl_input_ps_sgv", 0, 0),
    Op(100, "dcl_input_ps_siv", 0, 0),
    Op(101, "dcl_output", 0, 0),
    Refused(102, "dcl_output_sgv", 0, 0, kGeometry),
    Op(103, "dcl_output_siv", 0, 0),
    Op(104, "dcl_temps", 0, 0),
    Op(105, "dcl_indexableTemp", 0, 0),
    Op(106, "dcl_globalFlags", 0, 0),
    // Shader model 4.1.
    Refused(108, "lod", 1, 3, kLod),
    Needs(109, "gather4", 1, 3, 400, kGpuShader5),
    Op(110, "samplepos", 1, 2),
    Op(111, "sampleinfo", 1, 1),
    // Shader model 5.0.
    Refused(113, "hs_decls", 0, 0, kHull),
    Refused(114, "hs_control_point_phase", 0, 0, kHull),
    Refused(115, "hs_fork_phase", 0, 0, kHull),
    Refused(116, "hs_join_phase", 0, 0, kHull),
    Refused(117, "emit_stream", 0, 1, kGeometry),
    Refused(118, "cut_stream", 0, 1, kGeometry),
    Refused(119, "emitThenCut_stream", 0, 1, kGeometry),
    Refused(120, "fcall", 0, 1, kLinkage),
    Op(121, "bufinfo", 1, 1),
    Needs(122, "deriv_rtx_coarse", 1, 1, 450, kDerivativeControl),
    Needs(123, "deriv_rtx_fine", 1, 1, 450, kDerivativeControl),
    Needs(124, "deriv_rty_coarse", 1, 1, 450, kDerivativeControl),
    Needs(125, "deriv_rty_fine", 1, 1, 450, kDerivativeControl),
    Needs(126, "gather4_c", 1, 4, 400, kGpuShader5),
    Needs(127, "gather4_po", 1, 4, 400, kGpuShader5),
    Needs(128, "gather4_po_c", 1, 5, 400, kGpuShader5),
    Op(129, "rcp", 1, 1),
    Needs(130, "f32tof16", 1, 1, 420, kPacking),
    Needs(131, "f16tof32", 1, 1, 420, kPacking),
    Faulty(Needs(132, "uaddc", 2, 2, 400, kGpuShader5), kUnread),
    Faulty(Needs(133, "usubb", 2, 2, 400, kGpuShader5), kUnread),
    Needs(134, "countbits", 1, 1, 400, kGpuShader5),
    Needs(135, "firstbit_hi", 1, 1, 400, kGpuShader5),
    Needs(136, "firstbit_lo", 1, 1, 400, kGpuShader5),
    Needs(137, "firstbit_shi", 1, 1, 400, kGpuShader5),
    Needs(138, "ubfe", 1, 3, 400, kGpuShader5),
    Needs(139, "ibfe", 1, 3, 400, kGpuShader5),
    Needs(140, "bfi", 1, 4, 400, kGpuShader5),
    Needs(141, "bfrev", 1, 1, 400, kGpuShader5),
    Op(142, "swapc", 2, 3),
    Refused(143, "dcl_stream", 0, 0, kGeometry),
    Refused(144, "dcl_function_body", 0, 0, kLinkage),
    Refused(145, "dcl_function_table", 0, 0, kLinkage),
    Refused(146, "dcl_interface", 0, 0, kLinkage),
    Refused(147, "dcl_input_control_point_count", 0, 0, kHull),
    Refused(148, "dcl_output_control_point_count", 0, 0, kHull),
    Refused(149, "dcl_tessellator_domain", 0, 0, kHull),
    Refused(150, "dcl_tessellator_partitioning", 0, 0, kHull),
    Refused(151, "dcl_tessellator_output_primitive", 0, 0, kHull),
    Refused(152, "dcl_hs_max_tessfactor", 0, 0, kHull),
    Refused(153, "dcl_hs_fork_phase_instance_count", 0, 0, kHull),
    Refused(154, "dcl_hs_join_phase_instance_count", 0, 0, kHull),
    Refused(155, "dcl_thread_group", 0, 0, kCompute),
    Refused(156, "dcl_uav_typed", 0, 0, kViews),
    Refused(157, "dcl_uav_raw", 0, 0, kViews),
    Refused(158, "dcl_uav_structured", 0, 0, kViews),
    Refused(159, "dcl_tgsm_raw", 0, 0, kCompute),
    Refused(160, "dcl_tgsm_structured", 0, 0, kCompute),
    Op(161, "dcl_resource_raw", 0, 0),
    Op(162, "dcl_resource_structured", 0, 0),
    Refused(163, "ld_uav_typed", 1, 2, kViews),
    Refused(164, "store_uav_typed", 1, 2, kViews),
    Op(165, "ld_raw", 1, 2),
    Refused(166, "store_raw", 1, 2, kViews),
    Op(167, "ld_structured", 1, 3),
    Refused(168, "store_structured", 1, 3, kViews),
    Refused(169, "atomic_and", 1, 2, kViews),
    Refused(170, "atomic_or", 1, 2, kViews),
    Refused(171, "atomic_xor", 1, 2, kViews),
    Refused(172, "atomic_cmp_store", 1, 3, kViews),
    Refused(173, "atomic_iadd", 1, 2, kViews),
    Refused(174, "atomic_imax", 1, 2, kViews),
    Refused(175, "atomic_imin", 1, 2, kViews),
    Refused(176, "atomic_umax", 1, 2, kViews),
    Refused(177, "atomic_umin", 1, 2, kViews),
    Refused(178, "imm_atomic_alloc", 2, 0, kViews),
    Refused(179, "imm_atomic_consume", 2, 0, kViews),
    Refused(180, "imm_atomic_iadd", 2, 2, kViews),
    Refused(181, "imm_atomic_and", 2, 2, kViews),
    Refused(182, "imm_atomic_or", 2, 2, kViews),
    Refused(183, "imm_atomic_xor", 2, 2, kViews),
    Refused(184, "imm_atomic_exch", 2, 2, kViews),
    Refused(185, "imm_atomic_cmp_exch", 2, 3, kViews),
    Refused(186, "imm_atomic_imax", 2, 2, kViews),
    Refused(187, "imm_atomic_imin", 2, 2, kViews),
    Refused(188, "imm_atomic_umax", 2, 2, kViews),
    Refused(189, "imm_atomic_umin", 2, 2, kViews),
    Refused(190, "sync", 0, 0, kCompute),
    Faulty(Needs(191, "dadd", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(192, "dmax", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(193, "dmin", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(194, "dmul", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(195, "deq", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(196, "dge", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(197, "dlt", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(198, "dne", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(199, "dmov", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(200, "dmovc", 1, 3, 400, kFp64), kDoubles),
    Faulty(Needs(201, "dtof", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(202, "ftod", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(203, "eval_snapped", 1, 2, 400, kGpuShader5), kUnread),
    Needs(204, "eval_sample_index", 1, 2, 400, kGpuShader5),
    Needs(205, "eval_centroid", 1, 1, 400, kGpuShader5),
    Refused(206, "dcl_gs_instance_count", 0, 0, kGeometry),
    Refused(207, "abort", 0, 0, kDebug),
    Refused(208, "debug_break", 0, 0, kDebug),
    Faulty(Needs(210, "ddiv", 1, 2, 400, kFp64), kDoubles),
    Faulty(Needs(211, "dfma", 1, 3, 400, kFp64), kDoubles),
    Faulty(Needs(212, "drcp", 1, 1, 400, kFp64), kDoubles),
    Refused(213, "msad", 1, 3, kSad),
    Faulty(Needs(214, "dtoi", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(215, "dtou", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(216, "itod", 1, 1, 400, kFp64), kDoubles),
    Faulty(Needs(217, "utod", 1, 1, 400, kFp64), kDoubles),
};

// One past the highest opcode in the table, 217. Raise it when adding a higher one; otherwise
// MakeIndex would write outside its array, which a constant expression may not do, and the build
// stops.
constexpr uint32_t kOpcodeLimit = 218;

// Inverts the table, from opcode to row number, so that a lookup by opcode needs no search.
constexpr std::array<int16_t, kOpcodeLimit> MakeIndex() {
    std::array<int16_t, kOpcodeLimit> index{};
    // Zero is a real row (add), so opcodes without one need a mark of their own; index[107] stays
    // -1.
    for (int16_t& i : index) i = -1;
    // Two rows of the same opcode would not be caught here: the later would take the place of the
    // earlier.
    for (size_t row = 0; row < std::size(kInstructions); ++row) index[kInstructions[row].opcode] = static_cast<int16_t>(row);
    return index;
}

// Computed at compile time, so lookups work even from another file's static initialisers.
constexpr std::array<int16_t, kOpcodeLimit> kIndex = MakeIndex();

} // namespace

// These four rows repeat the opcodes of plain declarations, so they are kept out of kInstructions,
// where they would displace them in the index. Declaration passes one to Need once it has seen the
// form, in addition to the plain row Run already passed. This one is for an input that names
// system value 10.
const DxbcInstruction kDxbcSampleIndexInput = Needs(99, "dcl_input_ps_sgv (sample_index)", 0, 0, 400, kSampleShading);
// Chosen by the operand's type, the coverage read, and not by the opcode, which ordinary inputs
// share.
const DxbcInstruction kDxbcCoverageInput = Needs(95, "dcl_input (vCoverage)", 0, 0, 400, kSampleShading);
const DxbcInstruction kDxbcCoverageOutput = Needs(101, "dcl_output (oMask)", 0, 0, 400, kSampleShading);
// For interpolation modes 6 and 7 in the declaration's token; the other modes leave the program at
// its version.
const DxbcInstruction kDxbcSampleInterpolation = Needs(98, "dcl_input_ps (linear_sample)", 0, 0, 400, kGpuShader5);

const DxbcInstruction* DxbcInstruction_Of(uint32_t opcode) {
    // The bound is tested before the subscript because a stream's opcode field is 11 bits wide and
    // can reach 2047. Opcode 109 gives row 108, gather4; 209 is a gap and 218 is past the limit,
    // so both give null.
    return opcode < kOpcodeLimit && kIndex[opcode] >= 0 ? &kInstructions[kIndex[opcode]] : nullptr;
}

// Compares exact text, case included, row by row. Refused and faulty rows are found as well, so a
// result other than null does not mean the instruction can be translated.
const DxbcInstruction* DxbcInstruction_Named(std::string_view name) {
    // The loop must bind by reference: the address returned has to be the table's row, not that of
    // a local copy.
    for (const DxbcInstruction& row : kInstructions)
        if (name == row.name) return &row;
    // The four rows outside the table end here too, so "dcl_output (oMask)" gives null.
    return nullptr;
}
