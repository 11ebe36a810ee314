// Drives headless Chromium over its DevTools pipe: logs in through the
// browser's own 401 handling, opens login_ok.html, changes the picture size
// through the settings bar, takes two screenshots of the live pictures and
// collects every console error. Prints one JSON object.
// usage: node browser_check.js BASE_URL USER PASSWORD OUT_DIR
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');

const [base, user, password, outDir] = process.argv.slice(2);
const profile = fs.mkdtempSync(path.join(outDir, 'chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--user-data-dir=' + profile, '--remote-debugging-pipe', '--window-size=1024,768'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const chrome = spawn('chromium', args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
const toChrome = chrome.stdio[3];
const fromChrome = chrome.stdio[4];

let nextId = 1;
const waiting = new Map();
const listeners = [];
let buffer = Buffer.alloc(0);
fromChrome.on('data', (chunk) => {
  buffer = Buffer.concat([buffer, chunk]);
  let end;
  while ((end = buffer.indexOf(0)) >= 0) {
    const msg = JSON.parse(buffer.subarray(0, end).toString('utf8'));
    buffer = buffer.subarray(end + 1);
    if (msg.id && waiting.has(msg.id)) {
      const { resolve, reject } = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (msg.error) reject(new Error(JSON.stringify(msg.error))); else resolve(msg.result);
    } else {
      for (const l of listeners) l(msg);
    }
  }
});
function send(method, params = {}, sessionId) {
  const id = nextId++;
  const msg = { id, method, params };
  if (sessionId) msg.sessionId = sessionId;
  toChrome.write(JSON.stringify(msg) + '\0');
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await sleep(100);
  }
}

const result = { errors: [], authChallenges: 0, screenshots: [] };
(async () => {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  const page = (m, p) => send(m, p, sessionId);
  listeners.push((msg) => {
    if (msg.sessionId !== sessionId) return;
    const p = msg.params || {};
    if (msg.method === 'Fetch.authRequired') {
      result.authChallenges++;
      page('Fetch.continueWithAuth', { requestId: p.requestId,
        authChallengeResponse: { response: 'ProvideCredentials', username: user, password } });
    } else if (msg.method === 'Fetch.requestPaused') {
      page('Fetch.continueRequest', { requestId: p.requestId });
    } else if (msg.method === 'Runtime.consoleAPICalled' && p.type === 'error') {
      result.errors.push('console: ' + JSON.stringify(p.args));
    } else if (msg.method === 'Runtime.exceptionThrown') {
      result.errors.push('exception: ' + JSON.stringify(p.exceptionDetails));
    } else if (msg.method === 'Log.entryAdded' && p.entry.level === 'error') {
      result.errors.push('log: ' + p.entry.text + ' ' + (p.entry.url || ''));
    } else if (msg.method === 'Page.javascriptDialogOpening') {
      result.errors.push('dialog: ' + p.message);
      page('Page.handleJavaScriptDialog', { accept: true });
    }
  });
  await page('Runtime.enable');
  await page('Log.enable');
  await page('Page.enable');
  await page('Fetch.enable', { handleAuthRequests: true, patterns: [{ urlPattern: '*' }] });
  const evaluate = async (expression) =>
    (await page('Runtime.evaluate', { expression, returnByValue: true })).result.value;
  const shot = async (name) => {
    const { data } = await page('Page.captureScreenshot', { format: 'png' });
    const file = path.join(outDir, name);
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
    result.screenshots.push(file);
    return data;
  };
  const loaded = (n) => `(function () { var ok = true; for (var k = 1; k <= ${n}; k++) {
      var i = document.images["obr" + k]; ok = ok && i && i.complete && i.naturalWidth > 0; }
      return ok; })()`;

  await page('Page.navigate', { url: base + 'login_ok.html' });
  await until('the four pictures', () => evaluate(loaded(4)), 20000);
  result.firstCookies = await evaluate('document.cookie');
  result.firstSrc = await evaluate('document.images["obr1"].src');

  // The settings bar: a smaller picture, refreshed every second.
  await evaluate(`document.par.dimx.value = "160"; document.par.dimy.value = "120";
      document.par.q_.value = "60"; document.par.ref_.value = "1";
      document.par.ok.click(); true`);
  await until('the reload with the new size',
    () => evaluate('document.images["obr1"] && document.images["obr1"].src.indexOf("1x160x120x60.jpg") >= 0'), 20000);
  await until('the new pictures', () => evaluate(loaded(4)), 20000);
  result.size = await evaluate('[document.images["obr1"].naturalWidth, document.images["obr1"].naturalHeight]');
  result.cookies = await evaluate('document.cookie');
  result.fields = await evaluate('[document.par.dimx.value, document.par.dimy.value, document.par.q_.value, document.par.ref_.value].join(",")');
  const before = await evaluate('document.images["obr1"].src');
  const one = await shot('browser-1.png');
  await until('a fresh picture', async () => (await evaluate('document.images["obr1"].src')) !== before &&
    evaluate(loaded(4)), 15000);
  const two = await shot('browser-2.png');
  result.picturesChanged = one !== two;
  // Reloading keeps the viewer's settings: the cookies persisted.
  await page('Page.reload');
  await until('the reloaded page', () => evaluate('document.par && document.par.dimx.value == "160"'), 20000);
  result.afterReload = await evaluate('document.images["obr1"].src');
  await sleep(500);
})().then(() => {
  result.ok = true;
}, (e) => {
  result.ok = false;
  result.failure = String(e && e.stack || e);
}).finally(() => {
  process.stdout.write(JSON.stringify(result) + '\n');
  chrome.kill('SIGKILL');
  try { fs.rmSync(profile, { recursive: true, force: true }); } catch (e) { /* left for the OS */ }
  process.exit(0);
});
