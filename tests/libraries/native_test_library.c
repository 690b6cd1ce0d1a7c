/* A native library that tests load the way a game's own libraries are loaded. Its export appends
   the argument it was called with, and a line end, to the file named by KESTLE_NATIVE_TEST_LOG. */
#include <stdio.h>
#include <stdlib.h>

void PreGraphicsInitialisation(const char* argument) {
    const char* log = getenv("KESTLE_NATIVE_TEST_LOG");
    if (log == NULL) return;
    FILE* file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%s\n", argument != NULL ? argument : "(null)");
    fclose(file);
}
