// The browser engines that the page's tests and benchmark drive, behind one
// seam, so that every scenario runs in each of them:
//   chromium  Debian's chromium (Blink), through puppeteer-core;
//   firefox   Debian's firefox-esr (Gecko), through puppeteer-core over
//             WebDriver BiDi;
//   webkit    WebKitGTK's MiniBrowser (the engine of Safari), through
//             Debian's WebKitWebDriver and selenium-webdriver, on an X
//             server of its own (Xvfb): MiniBrowser has no headless mode.
// The programs come from the environment (CMake finds them): QAV_CHROMIUM,
// QAV_FIREFOX, QAV_WEBKIT_DRIVER, QAV_XVFB; the npm packages from the build
// folder's npm/node_modules, where `npm ci` put them.
//
//   const s = await engines.open(name, build, { width, height, touch });
//   await s.goto(url); await s.type('B'); await s.press('Enter');
//   await s.goto(url, { parsed: true }): back once the page is parsed, not
//     loaded (Chromium, Firefox; WebKit's driver waits for the load);
//   await s.evaluate(fn, ...args); await s.wait_for(fn, what, ms, ...args);
//   await s.click(selector); await s.resize(w, h, scale); await s.screenshot(file);
//   s.can.offline, s.why.offline; s.native; await s.close();
//   const server = await engines.serve(folder, { gzip, hold }); server.url;
//   server.release(); server.close();
//
// resize() takes the page's size in CSS px; `scale`, device px per CSS px
// (a browser's zoom), is a setting where the engine's automation has one
// (Chromium, Firefox), and ignored in WebKit, whose page then has the same
// CSS size at 1.
//
// `fn` for evaluate() and wait_for() is a function (not a string): it is
// sent to the page as its source, so it may use only its arguments, which
// go as JSON, as its result comes back. engines.serve() resolves once the
// server listens: await it.
//
// Each session has a profile (and for webkit an X server) of its own,
// removed by close(). `s.can` says what the engine's automation allows:
//   clipboard  a page's script writes and reads the clipboard
//              (navigator.clipboard), and Control+v pastes what it wrote;
//   offline    a service worker keeps the site: with its server closed, a
//              load of it comes from the service worker's copy (close the
//              server to go offline: that works in every engine);
//   touch      a coarse pointer, and click() taps.
// A scenario that needs what the engine lacks skips with `s.why[that]` as
// its reason.
'use strict';
const child_process = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');

const names = ['chromium', 'firefox', 'webkit'];

function program(variable, fallback) {
  return process.env[variable] || fallback;
}

function npm_package(build, name) {
  return require(path.resolve(build, 'npm/node_modules', name));
}

// What the sessions started and made and have not yet ended or removed:
// gone with this process too, when it ends without closing them.
const live = { groups: new Set(), folders: new Set() };
process.on('exit', () => {
  for (const pid of live.groups) {
    try { process.kill(-pid, 'SIGKILL'); } catch (error) { /* gone already */ }
  }
  for (const folder of live.folders) fs.rmSync(folder, { recursive: true, force: true });
});

function temporary_folder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `qav-${name}-`));
  live.folders.add(folder);
  return folder;
}

function remove_folder(folder) {
  fs.rmSync(folder, { recursive: true, force: true });
  live.folders.delete(folder);
}

// 'Shift+Tab' -> { modifiers: ['Shift'], key: 'Tab' }; a lone '+' is a key.
function chord(keys) {
  const parts = keys.length > 1 ? keys.split('+') : [keys];
  return { modifiers: parts.slice(0, -1), key: parts[parts.length - 1] };
}

// The page's log text, the tail of it: what a time-out shows when the
// value it waited on says nothing.
function log_tail() {
  const log = document.querySelector('[role="log"]');
  const text = log ? log.textContent : document.body ? document.body.innerText : '';
  return text.length > 600 ? `...${text.slice(-600)}` : text;
}

function shown(value) {
  const text = JSON.stringify(value);
  return text === undefined ? String(value) : text;
}

// The seam's methods that are the same in every engine, on top of each
// engine's evaluate().
class Session {
  constructor(name, native, can, why) {
    this.name = name;
    this.native = native;
    this.can = can;
    this.why = why;
  }

  // Polls evaluate(fn, ...args) until it is truthy and resolves to that
  // value; throws "waited Nms for WHAT; saw X" past `ms`, X being the last
  // value or, where that says nothing, the page's log text.
  async wait_for(fn, what, ms = 5000, ...args) {
    const end = Date.now() + ms;
    let last;
    let failure;
    for (;;) {
      try {
        last = await this.evaluate(fn, ...args);
        failure = undefined;
        if (last) return last;
      } catch (error) {
        // The page may be between two documents: try again.
        failure = error;
      }
      if (Date.now() >= end) break;
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    let saw;
    if (failure) {
      saw = `an error: ${failure.message.split('\n')[0]}`;
    } else if (last === undefined || last === null || last === false || last === '') {
      saw = await this.evaluate(log_tail).then(shown, () => shown(last));
    } else {
      saw = shown(last);
    }
    throw new Error(`waited ${ms}ms for ${what}; saw ${saw}`);
  }
}

// --- Chromium and Firefox: puppeteer-core -------------------------------

class PuppeteerSession extends Session {
  constructor(name, browser, page, profile, options, can, why) {
    super(name, page, can, why);
    this.browser = browser;
    this.profile = profile;
    this.touch = Boolean(options.touch);
  }

  async goto(url, options = {}) {
    // The clipboard without a prompt, granted to each origin visited.
    if (this.name === 'chromium') {
      const origin = url.startsWith('file:') ? 'file://' : new URL(url).origin;
      await this.browser.defaultBrowserContext().overridePermissions(origin,
        ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    }
    await this.native.goto(url, { waitUntil: options.parsed ? 'domcontentloaded' : 'load' });
  }

  evaluate(fn, ...args) {
    return this.native.evaluate(fn, ...args);
  }

  type(text) {
    return this.native.keyboard.type(text);
  }

  async press(keys) {
    const { modifiers, key } = chord(keys);
    const keyboard = this.native.keyboard;
    for (const modifier of modifiers) await keyboard.down(modifier);
    await keyboard.press(key === 'Space' ? ' ' : key);
    for (const modifier of modifiers.reverse()) await keyboard.up(modifier);
  }

  async click(selector) {
    if (this.touch) {
      await this.native.tap(selector);
    } else {
      await this.native.click(selector);
    }
  }

  resize(width, height, scale) {
    return this.native.setViewport({ ...viewport(this.name, width, height, this.touch), deviceScaleFactor: scale || 1 });
  }

  screenshot(file) {
    return this.native.screenshot({ path: file });
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      remove_folder(this.profile);
    }
  }
}

function viewport(name, width, height, touch) {
  // Chromium emulates a phone: a touch screen, whose pointer is coarse.
  // Firefox takes the coarse pointer from its preferences (below), the
  // touch points from here.
  if (!touch) return { width, height };
  return name === 'chromium' ? { width, height, hasTouch: true, isMobile: true } : { width, height, hasTouch: true };
}

const chromium_flags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

async function open_puppeteer(name, build, options) {
  const puppeteer = npm_package(build, 'puppeteer-core');
  const profile = temporary_folder(name);
  let browser;
  if (name === 'chromium') {
    browser = await puppeteer.launch({
      executablePath: program('QAV_CHROMIUM', '/usr/bin/chromium'),
      headless: true,
      args: [...chromium_flags, `--user-data-dir=${profile}`],
    });
  } else {
    const touch = options.touch ? {
      // A phone's pointer: coarse, and touch events on.
      'ui.primaryPointerCapabilities': 1,
      'ui.allPointerCapabilities': 1,
      'dom.w3c_touch_events.enabled': 1,
    } : {};
    browser = await puppeteer.launch({
      browser: 'firefox',
      executablePath: program('QAV_FIREFOX', '/usr/bin/firefox-esr'),
      headless: true,
      args: ['--profile', profile],
      extraPrefsFirefox: {
        // The clipboard for a page's script without a prompt, as a test
        // needs it.
        'dom.events.testing.asyncClipboard': true,
        'dom.events.asyncClipboard.readText': true,
        ...touch,
      },
    });
  }
  try {
    // A tab of its own: in the one Firefox opens first, under automation,
    // Enter on a focused button does not press it.
    const page = await browser.newPage();
    const width = options.width || 1280;
    const height = options.height || 800;
    await page.setViewport(viewport(name, width, height, options.touch));
    const can = { clipboard: true, offline: true, touch: true };
    return new PuppeteerSession(name, browser, page, profile, options, can, {});
  } catch (error) {
    await browser.close().catch(() => {});
    remove_folder(profile);
    throw error;
  }
}

// --- WebKit: WebKitWebDriver and MiniBrowser, through selenium ----------

// MiniBrowser comes with WebKitGTK, out of PATH, in the library's folder
// for this machine's architecture.
function minibrowser() {
  if (process.env.QAV_MINIBROWSER) return process.env.QAV_MINIBROWSER;
  const found = fs.readdirSync('/usr/lib').map((folder) =>
    path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser')).find((file) => fs.existsSync(file));
  if (!found) throw new Error('webkit: no MiniBrowser in /usr/lib/*/webkit2gtk-4.1 (Debian package libwebkit2gtk-4.1-0)');
  return found;
}

// Starts `command` in a process group of its own, so that close() ends
// it and whatever it started; what it writes is not the tests' business,
// but for a third descriptor, a pipe it may name something on.
function spawn(command, args, env) {
  const child = child_process.spawn(command, args, { env, stdio: ['ignore', 'pipe', 'pipe', 'pipe'], detached: true });
  live.groups.add(child.pid);
  child.on('exit', () => live.groups.delete(child.pid));
  child.output = '';
  for (const fd of [1, 2]) child.stdio[fd].on('data', (data) => { child.output = (child.output + data).slice(-2000); });
  return child;
}

// Resolves once `check()` gives a value, polling; rejects when `child`
// ends first or 20 s pass.
function until(child, check, what) {
  const end_at = Date.now() + 20000;
  return new Promise((resolve, reject) => {
    const attempt = async () => {
      if (child.exitCode !== null || child.signalCode !== null) {
        reject(new Error(`${what} ended (${child.exitCode ?? child.signalCode}) before it was ready: ${child.output}`));
        return;
      }
      const value = await check().catch(() => undefined);
      if (value !== undefined) {
        resolve(value);
      } else if (Date.now() > end_at) {
        reject(new Error(`${what}: not ready within 20 s: ${child.output}`));
      } else {
        setTimeout(attempt, 50);
      }
    };
    child.on('error', reject);
    attempt();
  });
}

// The display number that an Xvfb started with -displayfd 3 names.
function display_of(xvfb) {
  let said = '';
  xvfb.stdio[3].on('data', (data) => { said += data; });
  return until(xvfb, async () => (/^\d+\n/.test(said) ? said.trim() : undefined), 'Xvfb');
}

// Resolves once `url` answers at all.
function answering(child, url, what) {
  return until(child, () => new Promise((resolve) => {
    http.get(url, (response) => {
      response.resume();
      resolve(true);
    }).on('error', () => resolve(undefined));
  }), what);
}

// Ends a process that spawn() began, and its group, by its id.
function end(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      try { process.kill(-child.pid, 'SIGKILL'); } catch (error) { /* gone already */ }
      resolve();
    }, 5000);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    try { process.kill(-child.pid, 'SIGTERM'); } catch (error) { resolve(); }
  });
}

// The selenium key for a key name this seam uses.
function webdriver_key(Key, name) {
  const named = {
    Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Tab: Key.TAB, Escape: Key.ESCAPE,
    Delete: Key.DELETE, Home: Key.HOME, End: Key.END, Space: Key.SPACE,
    ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
    PageUp: Key.PAGE_UP, PageDown: Key.PAGE_DOWN,
    Shift: Key.SHIFT, Control: Key.CONTROL, Alt: Key.ALT, Meta: Key.META,
  };
  if (named[name]) return named[name];
  const f = /^F([1-9]|1[0-2])$/.exec(name);
  if (f) return Key[`F${f[1]}`];
  if ([...name].length === 1) return name;
  throw new Error(`webkit: no key named ${name}`);
}

class WebKitSession extends Session {
  constructor(driver, selenium, processes, profile, can, why) {
    super('webkit', driver, can, why);
    this.selenium = selenium;
    this.processes = processes;
    this.profile = profile;
  }

  goto(url) {
    return this.native.get(url);
  }

  evaluate(fn, ...args) {
    // WebDriver hands back what a promise resolves to, as puppeteer does.
    return this.native.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  type(text) {
    return this.native.actions().sendKeys(text).perform();
  }

  async press(keys) {
    const { Key } = this.selenium;
    const { modifiers, key } = chord(keys);
    let actions = this.native.actions();
    for (const modifier of modifiers) actions = actions.keyDown(webdriver_key(Key, modifier));
    const pressed = webdriver_key(Key, key);
    actions = actions.keyDown(pressed).keyUp(pressed);
    for (const modifier of modifiers.reverse()) actions = actions.keyUp(webdriver_key(Key, modifier));
    await actions.perform();
  }

  async click(selector) {
    const element = await this.native.findElement(this.selenium.By.css(selector));
    await element.click();
  }

  // The window sized so that its page, below MiniBrowser's own bars, is
  // `width` by `height`. The page learns of a new window size a moment
  // after setRect() returns: each step waits for it, or the correction
  // would be reckoned from the old size (and could come out negative).
  async resize(width, height) {
    const window = this.native.manage().window();
    const inner = () => this.evaluate(() => [window.innerWidth, window.innerHeight]);
    let rect = { x: 0, y: 0, width, height };
    for (let attempt = 0; attempt < 4; attempt++) {
      const before = await inner();
      await window.setRect(rect);
      let now = await inner();
      for (let wait = 0; wait < 50 && now[0] === before[0] && now[1] === before[1]; wait++) {
        await new Promise((resolve) => setTimeout(resolve, 20));
        now = await inner();
      }
      if (now[0] === width && now[1] === height) return;
      const outer = await window.getRect();
      rect = {
        x: 0, y: 0,
        width: Math.max(1, outer.width + width - now[0]), height: Math.max(1, outer.height + height - now[1]),
      };
    }
    const now = await inner();
    throw new Error(`webkit: the page could not be made ${width}x${height}; it is ${now[0]}x${now[1]}`);
  }

  async screenshot(file) {
    fs.writeFileSync(file, Buffer.from(await this.native.takeScreenshot(), 'base64'));
  }

  async close() {
    try {
      await this.native.quit();
    } finally {
      for (const child of this.processes.reverse()) await end(child);
      remove_folder(this.profile);
    }
  }
}

async function open_webkit(build, options) {
  const selenium = npm_package(build, 'selenium-webdriver');
  const profile = temporary_folder('webkit');
  const processes = [];
  try {
    // An X server on the first free display, which it names on a pipe.
    const xvfb = spawn(program('QAV_XVFB', 'Xvfb'),
      ['-displayfd', '3', '-screen', '0', '2560x1600x24', '-nolisten', 'tcp'], process.env);
    processes.push(xvfb);
    const display = await display_of(xvfb);
    // Everything the browser keeps goes into the profile folder.
    const env = {
      ...process.env, DISPLAY: `:${display}`, HOME: profile,
      XDG_CACHE_HOME: path.join(profile, 'cache'), XDG_DATA_HOME: path.join(profile, 'data'),
      XDG_CONFIG_HOME: path.join(profile, 'config'), XDG_RUNTIME_DIR: profile,
      // No accessibility bus to look for, no GPU to set up.
      NO_AT_BRIDGE: '1', LIBGL_ALWAYS_SOFTWARE: '1',
    };
    // MiniBrowser's bar of buttons and address would keep its window 447
    // px wide at least: shrunk to nothing, so that a phone's width fits.
    fs.mkdirSync(path.join(profile, 'config', 'gtk-3.0'), { recursive: true });
    fs.writeFileSync(path.join(profile, 'config', 'gtk-3.0', 'gtk.css'),
      '* { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; }\n');
    const port = await free_port();
    const driver_process = spawn(program('QAV_WEBKIT_DRIVER', 'WebKitWebDriver'),
      [`--port=${port}`, '--host=127.0.0.1'], env);
    processes.push(driver_process);
    await answering(driver_process, `http://127.0.0.1:${port}/status`, 'WebKitWebDriver');
    const capabilities = new selenium.Capabilities();
    capabilities.set('browserName', 'MiniBrowser');
    capabilities.set('webkitgtk:browserOptions', { binary: minibrowser(), args: ['--automation'] });
    const driver = await new selenium.Builder().usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities(capabilities).build();
    const can = { clipboard: false, offline: true, touch: false };
    const why = {
      clipboard: 'webkit: WebKitWebDriver gives a page\'s script no clipboard to write and paste from',
      touch: 'webkit: WebKitWebDriver cannot emulate a touch screen (a coarse pointer)',
    };
    const session = new WebKitSession(driver, selenium, processes, profile, can, why);
    await session.resize(options.width || 1280, options.height || 800);
    return session;
  } catch (error) {
    for (const child of processes.reverse()) await end(child);
    remove_folder(profile);
    throw error;
  }
}

function free_port() {
  return new Promise((resolve, reject) => {
    const server = http.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Opens a fresh browser of engine `name` with one page of `options.width`
// by `options.height` (1280x800 by default), a coarse pointer if
// `options.touch`.
async function open(name, build, options = {}) {
  if (name === 'chromium' || name === 'firefox') return open_puppeteer(name, build, options);
  if (name === 'webkit') return open_webkit(build, options);
  throw new Error(`no engine named ${name}: ${names.join(', ')}`);
}

// --- A static server -----------------------------------------------------

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// The file an address names under `folder`, normalized from the root so
// that it is never above it; a folder's own address is its index.html.
function file_for(folder, address) {
  let name;
  try {
    name = path.normalize(decodeURIComponent(new URL(address, 'http://x').pathname));
  } catch (error) {
    return null;
  }
  return path.join(folder, name.endsWith('/') ? `${name}index.html` : name);
}

// Serves the files of `folder` and of the folders in it on 127.0.0.1,
// gzipped to a client that takes it when `options.gzip`, as a static host
// does. Resolves to { url, origin, close(), release() }: `url` is the
// address of the top index.html; close() resolves once the server is gone.
// The file named `options.hold` is answered only once release() is called
// (a slow network's last file), or at the latest after 30 s.
function serve(folder, options = {}) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  if (options.hold) setTimeout(release, 30000).unref();
  const server = http.createServer(async (request, response) => {
    const file = file_for(folder, request.url);
    if (file !== null && options.hold && path.basename(file) === options.hold) await released;
    const not_found = () => {
      response.writeHead(404);
      response.end();
    };
    if (file === null) {
      not_found();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        not_found();
        return;
      }
      const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' };
      if (options.gzip && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
        bytes = zlib.gzipSync(bytes, { level: 9 });
        headers['Content-Encoding'] = 'gzip';
        headers.Vary = 'Accept-Encoding';
      }
      headers['Content-Length'] = bytes.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : bytes);
    });
  });
  // Keep-alive connections would hold close() up.
  const sockets = new Set();
  server.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const origin = `http://127.0.0.1:${server.address().port}`;
      resolve({
        url: `${origin}/index.html`,
        origin,
        server,
        release,
        close: () => new Promise((done) => {
          server.close(() => done());
          for (const socket of sockets) socket.destroy();
        }),
      });
    });
  });
}

module.exports = { names, open, serve };
