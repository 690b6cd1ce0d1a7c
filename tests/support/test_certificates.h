#pragma once

#include <string>

#include "support/external_tools.h"

// Makes a test CA (ca.pem, ca.key) and a server certificate for `host` signed by it (server.pem,
// server.key) in the folder, with Debian's openssl tool.
void MakeTestCertificates(const ScratchDir& folder, const std::string& host);
