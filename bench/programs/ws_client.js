// Sends COUNT binary messages of SIZE bytes (masked, as every client's are) to a WebSocket server
// on 127.0.0.1:PORT as fast as the connection takes them, then waits for the server's "done".
// Usage: node ws_client.js PORT COUNT SIZE (with NODE_PATH=/usr/share/nodejs for Debian's node-ws)
const WebSocket = require('ws');
const [port, count, size] = process.argv.slice(2).map(Number);
const ws = new WebSocket('ws://127.0.0.1:' + port + '/');
const payload = Buffer.alloc(size, 0x5a);
ws.on('open', () => {
  let sent = 0;
  const more = () => {
    while (sent < count) {
      ws.send(payload);
      ++sent;
      // Let the socket drain instead of buffering every message in the process.
      if (ws.bufferedAmount > (1 << 20)) return setImmediate(more);
    }
  };
  more();
});
ws.on('message', () => { ws.close(); process.exit(0); });
ws.on('error', (error) => { console.error('client: ' + error.message); process.exit(1); });
