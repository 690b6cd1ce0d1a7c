/*
 * Writes a small WebSocket server script into the scratch folder, runs it with node through a pipe
 * and reads the port from the first line it prints. The script prints that line once it listens,
 * so clients may connect as soon as the constructor returns.
 */
#include "support/node_ws_server.h"

#include <cstdlib>

NodeServer::NodeServer(const ScratchDir& folder, const std::string& key, const std::string& certificate) {
    const std::string script = folder.Write("server.js", R"js(
const fs = require('fs');
const WebSocket = require('ws');
const [key, cert] = process.argv.slice(2);
const base = key ? require('https').createServer({key: fs.readFileSync(key), cert: fs.readFileSync(cert)})
             : require('http').createServer();
const wss = new WebSocket.Server({server: base});
wss.on('connection', (ws, request) => {
  ws.send('path ' + request.url);
  ws.on('message', (data, binary) => {
    if (!binary && data.toString() === 'close, please') return ws.close(4000, 'asked');
    ws.send(data, {binary});
  });
  ws.on('close', () => process.exit(0));
});
base.on('tlsClientError', () => process.exit(0));
base.listen(0, '127.0.0.1', () => console.log(base.address().port));
setTimeout(() => process.exit(0), 20000);
)js");
    m_pipe = popen(("NODE_PATH=/usr/share/nodejs exec node " + script + " " + key + " " + certificate).c_str(), "r");
    // This read blocks until node prints its port or ends; without a line the port stays 0.
    char line[32] = {};
    if (m_pipe != nullptr && fgets(line, sizeof line, m_pipe) != nullptr) m_port = std::atoi(line);
}

NodeServer::~NodeServer() {
    // pclose waits for node to end, so a client still connected can hold this up until the
    // script's own timer fires.
    if (m_pipe != nullptr) pclose(m_pipe);
}
