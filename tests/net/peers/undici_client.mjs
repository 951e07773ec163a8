// The WebSocket client built into newer Node releases (npm's undici), driven by the tests.
// usage: node undici_client.mjs URL MESSAGE
// Prints "open", sends MESSAGE, prints "msg <text>" for the first message received and exits 0;
// exits 2 after 10 s.
import { WebSocket } from 'undici';

const [url, message] = process.argv.slice(2);
const ws = new WebSocket(url);
const timer = setTimeout(() => { console.log('timeout'); process.exit(2); }, 10000);
ws.onopen = () => { console.log('open'); ws.send(message); };
ws.onmessage = (e) => { console.log('msg ' + e.data); clearTimeout(timer); ws.close(); process.exit(0); };
ws.onerror = (e) => { console.log('error ' + (e.message || e.type)); process.exit(4); };
