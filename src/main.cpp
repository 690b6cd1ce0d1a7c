#include <cstdio>

#include "foundation/console.h"
#include "foundation/memory_manager.h"
#include "version.h"

int main(int /*argc*/, char** /*argv*/) {
    MemoryManager_EnablePools();
    OutputConsole->Output("\n***************************************\n*     Corvel Games Kestle v%d.%d(%d)[r%d]    *\n"
                          "***************************************\t \n",
                          KESTLE_VERSION_MAJOR, KESTLE_VERSION_MINOR, KESTLE_VERSION_BUILD, KESTLE_VERSION_REVISION);
    return 0;
}
