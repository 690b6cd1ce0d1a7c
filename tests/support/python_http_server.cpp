/*
 * Runs a small Python HTTP server as a child process for as long as the object lives. The
 * constructor writes the script into the test's folder, spawns Python with a pipe on its standard
 * input and another on its standard output, and reads the chosen port from the second. The first
 * pipe stays open as the server's lifeline: closing it in the destructor tells the server to end.
 * The folder is the other channel between the two, holding the files to serve and the flags that
 * release held requests.
 */
#include "support/python_http_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace {

// Answers carry a Content-Length or close the connection, since HTTP/1.1 otherwise keeps it open
// and the client could not find the body's end. The pattern repeats after 26 bytes, so /bytes/28
// ends in "zab"; /cut/10/4 promises 10 bytes and sends 4. For a file of 10 bytes, "bytes=4-99" is
// cut to 4-9 with status 206, and "bytes=10-" gets 416. The port is flushed at once, as a pipe
// would otherwise hold it back. The main thread only reads its input to the end; the other threads
// are daemons, so they do not hold up the exit.
constexpr const char* kServer = R"py(
import os, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

folder = sys.argv[1]

class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *args):
        pass
    def answer(self, code, body, length=True, extra=()):
        self.send_response(code)
        for name, value in extra:
            self.send_header(name, value)
        if length:
            self.send_header('Content-Length', str(len(body)))
        else:
            self.send_header('Connection', 'close')
            self.close_connection = True
        self.end_headers()
        if self.command != 'HEAD':
            self.wfile.write(body)
    def pattern(self, n):
        return bytes(97 + i % 26 for i in range(n))
    def serve(self):
        path = self.path
        length = int(self.headers.get('Content-Length') or 0)
        body = self.rfile.read(length) if length > 0 else b''
        if path.startswith('/bytes/'):
            return self.answer(200, self.pattern(int(path[7:])))
        if path.startswith('/slow/'):
            data = self.pattern(int(path[6:]))
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            for at in range(0, len(data), 16384):
                self.wfile.write(data[at:at + 16384])
                self.wfile.flush()
                time.sleep(0.02)
            return
        if path.startswith('/stream/'):
            return self.answer(200, self.pattern(int(path[8:])), length=False)
        if path.startswith('/cut/'):
            name, _, sent = path[5:].partition('/')
            if name.isdigit():
                data = self.pattern(int(name))
            else:
                with open(os.path.join(folder, os.path.basename(name)), 'rb') as f:
                    data = f.read()
            self.send_response(200)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data[:int(sent)])
            self.wfile.flush()
            self.close_connection = True
            return
        if path.startswith('/status/'):
            code = int(path[8:])
            return self.answer(code, b'' if code in (204, 304) else ('page %d' % code).encode())
        if path.startswith('/echo'):
            text = '%s %s\n' % (self.command, path)
            text += ''.join('%s: %s\n' % (k, v) for k, v in self.headers.items())
            return self.answer(200, text.encode() + b'\n' + body, extra=[('X-Twice', 'first'), ('X-Twice', 'second')])
        if path.startswith('/hold/'):
            flag = os.path.join(folder, path[6:])
            end = time.time() + 20
            while not os.path.exists(flag) and time.time() < end:
                time.sleep(0.005)
            return self.answer(200, b'held')
        if path.startswith('/files/'):
            name = os.path.join(folder, os.path.basename(path[7:]))
            if not os.path.isfile(name):
                return self.answer(404, b'no such file')
            with open(name, 'rb') as f:
                data = f.read()
            wanted = self.headers.get('Range', '')
            if wanted.startswith('bytes='):
                first, _, last = wanted[6:].partition('-')
                start = int(first or 0)
                end = int(last) if last else len(data) - 1
                if start >= len(data):
                    return self.answer(416, b'', extra=[('Content-Range', 'bytes */%d' % len(data))])
                end = min(end, len(data) - 1)
                return self.answer(206, data[start:end + 1],
                                   extra=[('Content-Range', 'bytes %d-%d/%d' % (start, end, len(data))),
                                          ('Accept-Ranges', 'bytes')])
            return self.answer(200, data, extra=[('Accept-Ranges', 'bytes')])
        if path == '/to-file':
            return self.answer(302, b'', extra=[('Location', 'file:///etc/hostname')])
        if path.startswith('/to-bytes/'):
            return self.answer(302, b'', extra=[('Location', '/bytes/' + path[10:])])
        return self.answer(404, b'unknown')
    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = serve
    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True
    def __getattr__(self, name):
        if name.startswith('do_'):
            return self.serve
        raise AttributeError(name)

server = ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
)py";

} // namespace

PythonHttpServer::PythonHttpServer(const ScratchDir& folder) : m_folder(folder) {
    const std::string script = folder.Write("http_server.py", kServer);
    int toServer[2];
    int fromServer[2];
    // Close-on-exec keeps the pipes' original descriptors out of the server. Were it to inherit
    // the writing end of its own input, it would never see that input end. If a pipe cannot be
    // made, the port stays 0 and no process is recorded.
    if (pipe2(toServer, O_CLOEXEC) != 0) return;
    if (pipe2(fromServer, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry the close-on-exec flag, so the server keeps exactly
    // these ends as its input and output. Its standard error remains the test's.
    posix_spawn_file_actions_adddup2(&actions, toServer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromServer[1], 1);
    std::string python = kPython;
    std::string folderPath = folder.Path();
    std::string scriptPath = script;
    char* argv[] = {python.data(), scriptPath.data(), folderPath.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kPython, &actions, nullptr, argv, environ) == 0) m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    // The test's copies of the server's ends are closed now. With the writing end still open here,
    // a server that died before printing would not show as an end of file, and the read below
    // would wait out its full time.
    close(toServer[0]);
    close(fromServer[1]);
    // Kept even when the spawn failed, so that the destructor closes it either way.
    m_stdin = toServer[1];
    std::string line;
    pollfd wait{fromServer[0], POLLIN, 0};
    // The 30 seconds apply to each byte, not to the whole line. A failed spawn, a timeout or an
    // end of file stops the loop as well.
    char c = 0;
    // The wait ends with the port's line; on a loaded machine Python alone may take seconds to start.
    while (m_pid > 0 && poll(&wait, 1, 30000) > 0 && read(fromServer[0], &c, 1) == 1 && c != '\n') line += c;
    close(fromServer[0]);
    // An empty line turns into 0, so a port of 0 means that the server did not come up.
    m_port = std::atoi(line.c_str());
}

PythonHttpServer::~PythonHttpServer() {
    // This must come before the wait, because the end of its input is what makes the server leave.
    if (m_stdin >= 0) close(m_stdin);
    if (m_pid <= 0) return;
    // Closing its input ends it; held requests may keep it a moment.
    int status = 0;
    // 200 looks with 10 ms between them give the server about two seconds before it is killed.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) return;
        usleep(10000);
    }
    kill(m_pid, SIGKILL);
    // This wait blocks, which is fine after SIGKILL, and reaps the child so that no zombie is
    // left.
    waitpid(m_pid, &status, 0);
}

// The server checks only that the file exists, every 5 ms, and never reads the text. The file
// stays, so later requests for the same name answer at once, as does one sent after the release.
void PythonHttpServer::Release(const std::string& name) const { m_folder.Write(name, "go"); }
