#include "rollback/start/rollback_test_seam.h"

namespace {

// Installed for the process by the test program, so not part of any reset.
const RollbackTestSeam* g_testSeam = nullptr;

} // namespace

const RollbackTestSeam* RollbackTestSeam_Get() { return g_testSeam; }
void RollbackTestSeam_Install(const RollbackTestSeam* seam) { g_testSeam = seam; }
