// The JSON built-ins: ds_map trees to and from JSON text (json_encode, json_decode) and plain script
// values to and from it (json_stringify, json_parse).
#include "files/builtins_files.h"

#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "files/json_ds_maps.h"
#include "files/json_text.h"
#include "files/json_values.h"
#include "script/builtins/argument_readers.h"
#include "script/builtins/builtin_routine.h"
#include "script/errors/runtime_error.h"
#include "script/values/ref_string.h"

BUILTIN(F_JSON_Encode, 1) { RValue_SetString(result, Json_EncodeMap(ArgGetInt32(args, 0)).c_str()); }

BUILTIN(F_JSON_Decode, 1) {
    // This stands as the answer when a string value has a null text, as nothing is decoded then.
    RValue_SetReal(result, -1);
    if (RValue_Kind(&args[0]) == KIND_STRING) {
        const char* text = RValue_GetText(&args[0]);
        if (text != nullptr) RValue_SetReal(result, Json_DecodeToMap(text));
        return;
    }
    char text[512];
    // A value that is not a string is decoded as the JSON text of a number with two decimals: 3
    // becomes "3.00". The largest double needs under 320 characters in this form, so 512 bytes
    // hold it.
    std::snprintf(text, sizeof text, "%.2f", ArgGetReal(args, 0));
    RValue_SetReal(result, Json_DecodeToMap(text));
}

BUILTIN(F_JSON_Stringify, 1) {
    // The count is tested before args[0] is touched.
    if (argc < 1) return ReportRuntimeError("json_stringify expects a parameter");
    json_object* tree = ValueToJson(&args[0]);
    std::string text = Json_ToText(tree);
    // The tree is released only after its text has been copied into `text`; this drops the
    // reference held here.
    json_object_put(tree);
    RValue_SetString(result, text.c_str());
}

BUILTIN(F_JSON_Parse, 1) {
    if (RValue_Kind(&args[0]) != KIND_STRING) return ReportRuntimeError("json_parse : expects a string argument");
    const char* text = RValue_GetText(&args[0]);
    // A null text leaves the result as it was and raises no error, unlike malformed JSON.
    if (text == nullptr) return;
    if (!JsonTextToValue(result, text)) ReportRuntimeError("JSON parse error");
}
