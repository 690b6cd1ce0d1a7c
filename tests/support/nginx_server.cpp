/*
 * Writes an nginx configuration into the scratch folder, starts nginx on it and polls until a
 * connection to its port succeeds. The port is set only at that moment, so a port of 0 means that
 * no server came up. The process id outlives the constructor, since the destructor uses it to stop
 * and reap the process.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/loopback_net.h"

extern char** environ;

namespace {

bool Accepts(int port) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at = Loopback(port);
    const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    close(probe);
    return connected;
}

} // namespace

NginxServer::NginxServer(const ScratchDir& folder, const std::string& certificate, const std::string& key)
    : m_folder(folder) {
    const std::string at = folder.Path();
    mkdir((at + "/www").c_str(), 0700);
    mkdir((at + "/temp").c_str(), 0700);
    const bool tls = !certificate.empty();
    std::string temps;
    // Each kind gets its own directory under the folder, as in "proxy_temp_path
    // FOLDER/temp/proxy;", so nginx has no need of the system's temp paths.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        temps += std::string("  ") + kind + "_temp_path " + at + "/temp/" + kind + ";\n";
    std::string program = "/usr/sbin/nginx";
    std::string prefixFlag = "-p";
    std::string prefix = at + "/";
    std::string confFlag = "-c";
    std::string confPath = at + "/nginx.conf";
    std::string errorFlag = "-e";
    std::string errorLog = at + "/error.log";
    // These pointers lead into the strings above, which must outlive every spawn. The paths stay
    // the same between attempts and only the file's contents change, so one array serves them all.
    char* argv[] = {program.data(),  prefixFlag.data(), prefix.data(),   confFlag.data(),
                    confPath.data(), errorFlag.data(),  errorLog.data(), nullptr};
    // The port probed free may be taken again before nginx binds it (by any process on the
    // machine): nginx then ends at once, and the next attempt takes another port.
    for (int attempt = 0; attempt < 3 && m_pid < 0 && m_port == 0; ++attempt) {
        int port = 0;
        {
            LoopbackListener probe; // a port the system hands out, free again once the probe closes
            port = probe.Port();
        }
        folder.Write("nginx.conf",
                     "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + at + "/nginx.pid;\nerror_log " +
                         at + "/error.log;\nevents { worker_connections 256; }\nhttp {\n  access_log off;\n" + temps +
                         "  server {\n    listen 127.0.0.1:" + std::to_string(port) + (tls ? " ssl" : "") + ";\n" +
                         (tls ? "    ssl_certificate " + certificate + ";\n    ssl_certificate_key " + key + ";\n" : "") +
                         "    root " + at + "/www;\n    keepalive_requests 100000;\n  }\n}\n");
        pid_t pid = -1;
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return;
        m_pid = pid;
        // Up to 500 tries 10 ms apart, about 5 s. When they run out, the process id stays set: the
        // outer loop ends with port 0, and the destructor still stops the process.
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            // Asked before the connection probe, so that once nginx has ended, another process
            // answering on the port is not taken for it.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            if (Accepts(port)) {
                m_port = port;
                return;
            }
            usleep(10000);
        }
    }
}

NginxServer::~NginxServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
}

std::string NginxServer::Serve(const std::string& name, const std::string& bytes) const {
    m_folder.Write("www/" + name, bytes);
    return "/" + name;
}
