// A WebSocket client on the Node `ws` package, driven by the tests.
// usage: node ws_client.js URL EXPECT [MESSAGE...]
// Prints "open" once connected, then "msg <text>" for every message received; sends the
// messages in order after opening; exits 0 once EXPECT messages arrived, 2 after 10 s.
const WebSocket = require('ws');
const [url, expectText, ...messages] = process.argv.slice(2);
const expect = Number(expectText);
const origin = process.env.WS_ORIGIN;
const ws = new WebSocket(url, origin ? { origin } : {});
let received = 0;
const timer = setTimeout(() => { console.log('timeout'); process.exit(2); }, 10000);
const done = () => { clearTimeout(timer); ws.close(); process.exit(0); };
ws.on('open', () => {
  console.log('open');
  for (const m of messages) ws.send(m);
  if (expect === 0) setTimeout(done, 100);
});
ws.on('message', (data) => {
  console.log('msg ' + data.toString());
  if (++received >= expect) done();
});
ws.on('unexpected-response', (req, res) => { console.log('refused ' + res.statusCode); process.exit(3); });
ws.on('error', (e) => { console.log('error ' + e.message); process.exit(4); });
