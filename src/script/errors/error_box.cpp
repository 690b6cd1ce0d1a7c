/*
 * Turns an error text into the layout the error dialog displays, then shows it through one of two
 * dialog entries and reduces the answer to whether Abort was chosen.
 */
#include "script/errors/error_box.h"

#include "foundation/text/console.h"
#include "platform/dialogs/error_dialog.h"

std::string ErrorBox_Layout(const char* text) {
    std::string out = "\r\n___________________________________________\r\n";
    std::string line;
    for (const char* at = text != nullptr ? text : ""; *at != '\0'; ++at) {
        const char c = *at;
        if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            // Two adjacent break characters count as one break, whatever their order: "a\r\nb" and
            // "a\n\nb" both give "a\r\nb". Reading at[1] stays in bounds, being at worst the
            // terminator.
            if (at[1] == '\r' || at[1] == '\n') ++at;
        } else if (c == '\t') {
            line += "       ";
        } else {
            line += c;
        }
    }
    out += line;
    return out;
}

bool FormatErrorBox(const char* text, bool canIgnore) {
    const std::string laidOut = ErrorBox_Layout(text);
    // An echoed error is on standard error already (show_error.cpp).
    const int answer = Console_ErrorEchoOn() ? ErrorDialog_ShowBox(laidOut.c_str(), canIgnore)
                                             : ErrorDialog_Show(laidOut.c_str(), canIgnore);
    return answer == ERROR_DIALOG_ABORT;
}
