#include "platform/dialogs/message_box.h"

#include <cstdio>

void Dialogs_ShowMessage(const char* caption, const char* text) {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
    std::fflush(stderr);
}
