// Headless Chromium driven through the DevTools protocol on a pipe
// (--remote-debugging-pipe: messages as JSON, each ended by a NUL byte, on
// the browser's file descriptors 3 and 4), so that the web tests need
// nothing but Node.js and Debian's chromium: no npm package, no downloaded
// browser, no port.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// The browser binary: $SELFDOC_CHROMIUM, else chromium or chromium-browser on PATH.
function findChromium() {
  const named = process.env.SELFDOC_CHROMIUM;
  if (named) return fs.existsSync(named) ? named : null;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch (error) {
        // not here
      }
    }
  }
  return null;
}

class Browser {
  static async launch(binary, options = {}) {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'selfdoc-chromium-'));
    const args = [
      '--headless=new', '--remote-debugging-pipe', `--user-data-dir=${profile}`,
      '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-extensions', '--mute-audio', `--window-size=${options.width || 1000},${options.height || 700}`,
      'about:blank',
    ];
    // Chromium's sandbox refuses to run as root; a user keeps it.
    if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
    const child = spawn(binary, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    child.stderr.on('data', (chunk) => { browser.log += chunk; });
    await browser.ready();
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.buffer = '';
    this.exited = new Promise((resolve) => child.on('exit', resolve));
    child.stdio[4].on('data', (chunk) => this.receive(chunk));
  }

  receive(chunk) {
    this.buffer += chunk.toString('utf8');
    let end;
    while ((end = this.buffer.indexOf('\0')) >= 0) {
      const message = JSON.parse(this.buffer.slice(0, end));
      this.buffer = this.buffer.slice(end + 1);
      if (message.id && this.pending.has(message.id)) {
        const { resolve, reject, method } = this.pending.get(message.id);
        this.pending.delete(message.id);
        if (message.error) reject(new Error(`${method}: ${message.error.message}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  async ready() {
    const timeout = setTimeout(() => this.child.kill(), 60000);
    try {
      await this.send('Browser.getVersion');
    } finally {
      clearTimeout(timeout);
    }
  }

  on(listener) {
    this.listeners.push(listener);
  }

  // A new tab with its own session.
  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this, sessionId, targetId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Network.enable');
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 5000))]);
    } catch (error) {
      // already gone
    }
    await Promise.race([this.exited, new Promise((r) => setTimeout(r, 5000))]);
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.requests = [];
    this.exceptions = [];
    this.console = [];
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      if (message.method === 'Network.requestWillBeSent') this.requests.push(message.params.request.url);
      if (message.method === 'Runtime.exceptionThrown') this.exceptions.push(message.params.exceptionDetails);
      if (message.method === 'Runtime.consoleAPICalled') this.console.push(message.params);
      if (message.method === 'Page.loadEventFired' && this.onLoad) this.onLoad();
    });
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  async goto(url) {
    const loaded = new Promise((resolve) => { this.onLoad = resolve; });
    await this.send('Page.navigate', { url });
    await Promise.race([loaded, new Promise((resolve) => setTimeout(resolve, 30000))]);
  }

  // The value of an expression in the page (a promise is awaited).
  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (result.exceptionDetails) {
      throw new Error(`in the page: ${result.exceptionDetails.exception?.description || result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  async waitFor(expression, timeout = 30000, what = expression) {
    const until = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(`!!(${expression})`)) return;
      if (Date.now() > until) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  // One key as the keyboard would send it: keydown (with its text), keyup.
  async key(spec) {
    const down = { type: spec.text ? 'keyDown' : 'rawKeyDown', key: spec.key, code: spec.code || '',
                   windowsVirtualKeyCode: spec.keyCode || 0, modifiers: spec.modifiers || 0 };
    if (spec.text) down.text = spec.text;
    await this.send('Input.dispatchKeyEvent', down);
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', key: spec.key, code: spec.code || '',
                                                windowsVirtualKeyCode: spec.keyCode || 0, modifiers: spec.modifiers || 0 });
  }
}

module.exports = { Browser, findChromium };
