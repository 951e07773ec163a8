// A Node `ws` server answering every message with a fixed reply, for comparison with ours.
// usage: node ws_reply_server.js PORT REPLY ; prints "listening" when ready.
const WebSocket = require('ws');
const [port, reply] = process.argv.slice(2);
const wss = new WebSocket.Server({ port: Number(port), host: '127.0.0.1' }, () => console.log('listening'));
wss.on('connection', (ws) => ws.on('message', () => ws.send(reply)));
