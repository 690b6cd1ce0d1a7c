#pragma once

// The built-in families of the graphics device: each registrar adds its family's table with
// `Function_AddTable`, in its fixed order, when InitVTLFunctions calls it. A family whose built-ins
// are not written yet registers nothing.

// The matrix and GPU state built-ins.
void RegisterMatrixAndGPUFunctions();

// The vertex buffer built-ins.
void RegisterVertexFunctions();

// The shader built-ins.
void RegisterShaderFunctions();

// The vertex format built-ins.
void RegisterVertexFormatFunctions();
