/*
 * Runs openssl in the folder to make a test CA and a server certificate signed by it, both valid
 * for one day.
 */
#include "support/test_certificates.h"

void MakeTestCertificates(const ScratchDir& folder, const std::string& host) {
    const std::string at = folder.Path() + "/";
    folder.Write("ext.cnf", "subjectAltName=DNS:" + host + "\n");
    // The steps are chained with && because the signing needs the files the first two leave:
    // ca.pem, ca.key and server.csr.
    RunTool("cd " + at + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1 "
            "-subj '/CN=Kestle Test CA' 2>/dev/null && openssl req -newkey rsa:2048 -nodes -keyout server.key "
            "-out server.csr -subj '/CN=" + host + "' 2>/dev/null && openssl x509 -req -in server.csr -CA ca.pem "
            "-CAkey ca.key -CAcreateserial -out server.pem -days 1 -extfile ext.cnf 2>/dev/null");
}
