// A node-ws server on 127.0.0.1 that counts COUNT messages and prints the messages received per
// second, from the first message to the last, then answers "done". Prints its port first.
// Usage: node ws_server.js COUNT (with NODE_PATH=/usr/share/nodejs for Debian's node-ws)
const WebSocket = require('ws');
const count = Number(process.argv[2]);
const server = new WebSocket.Server({host: '127.0.0.1', port: 0}, () => console.log(server.address().port));
server.on('connection', (ws) => {
  let received = 0;
  let first = 0n;
  ws.on('message', () => {
    if (received++ === 0) first = process.hrtime.bigint();
    if (received === count) {
      const seconds = Number(process.hrtime.bigint() - first) / 1e9;
      console.log((count - 1) / seconds);
      ws.send('done');
      setTimeout(() => process.exit(0), 100);
    }
  });
});
