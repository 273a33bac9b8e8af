// The page in a browser engine, as a learner uses it: the quiz played with
// the keyboard, by paste and by touch, at a phone's, a laptop's and a wide
// screen's size, every way a game can end, the layout, the accessibility,
// a page missing files, and the offline copy.
//   node --test-reporter=tap browser_test.js BUILD-DIR ENGINE
// ENGINE is chromium, firefox or webkit (engines.js); one scenario alone:
// node --test-name-pattern='restart' ... Screenshots land in
// BUILD-DIR/screenshots/ as ENGINE-WIDTHxHEIGHT-WHAT.png. QAV_MEMORY_CAP is
// the program's memory cap in bytes.
//
// What the page shows is checked against the program itself: the text of
// the log's output for a game must be what qav.js writes to a real pipe
// for the same input bytes (run_node.js), CR LF read as LF, so that the page
// can neither lose, add nor reorder a byte of the program's output.
'use strict';
const assert = require('node:assert/strict');
const child_process = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test: node_test, after } = require('node:test');
const engines = require('./engines');

const [build, engine] = process.argv.slice(2);
if (!build || !engines.names.includes(engine)) {
  throw new Error(`usage: node --test-reporter=tap browser_test.js BUILD-DIR ${engines.names.join('|')}`);
}
const site = path.join(build, 'site');
const program = path.join(build, 'qav.js');
const shots = path.join(build, 'screenshots');
fs.mkdirSync(shots, { recursive: true });
const memory_cap = Number(process.env.QAV_MEMORY_CAP);

// The answers that score full marks, held once for every test in the shell
// tests' harness (and kept out of every page a learner reads).
const keys = (() => {
  const harness = fs.readFileSync(path.join(__dirname, '../harness.sh'), 'utf8');
  const found = /^keys=\(([A-D ]+)\)$/m.exec(harness);
  if (!found) throw new Error('no keys=(...) line in tests/harness.sh');
  return found[1].split(' ');
})();

// The files the site is made of, and those of them the page itself loads.
const site_files = ['index.html', 'qav.js', 'qav_page.js', 'manifest.webmanifest', 'icon.svg', 'sw.js', 'LICENSE'];
const page_files = ['qav.js', 'qav_page.js'];

// The touch row's keys, in order; Stop is apart, with its question.
const touch_row = ['A', 'B', 'C', 'D', 'Backspace', 'Enter'];

const phone = { width: 390, height: 844 };
const small_phone = { width: 320, height: 568 };
const laptop = { width: 1280, height: 632 };
const full_hd = { width: 1920, height: 1080 };

// A scenario, bounded in time: a browser that stops answering fails the
// scenario it hangs in, not the whole run.
function test(name, fn) {
  return node_test(name, { timeout: 300000 }, fn);
}

// --- The program on real pipes ---------------------------------------------

// The bytes a learner's answers become: each line and the CR LF that Enter
// adds, as the page hands them over.
function typed(answers) {
  return answers.map((answer) => `${answer}\r\n`).join('');
}

const runs = new Map();

// What the program writes to standard output for `input`, each CR LF read
// as LF, as the log shows it.
function stdout_for(input) {
  if (!runs.has(input)) {
    const run = child_process.spawnSync(process.execPath, [path.join(__dirname, 'run_node.js'), program],
      { input: Buffer.from(input, 'latin1'), maxBuffer: 64 * 1024 * 1024 });
    if (run.status !== 0) throw new Error(`qav.js under node: status ${run.status}: ${run.stderr}`);
    runs.set(input, run.stdout.toString('utf8').replace(/\r\n/g, '\n'));
  }
  return runs.get(input);
}

// What the program has written when, after `answers`, it waits for the
// next line: the part that every one of the four letters continues alike
// (one of them right, the others wrong, so the output parts right there).
function waiting_after(answers) {
  const outputs = ['A', 'B', 'C', 'D'].map((letter) => stdout_for(typed([...answers, letter])));
  let length = 0;
  while (outputs.every((output) => output[length] === outputs[0][length] && length < output.length)) length++;
  return outputs[0].slice(0, outputs[0].lastIndexOf('\n', length - 1) + 1);
}

const first_screen = waiting_after([]);
const full_marks_input = `${typed(keys)}\r\n`;

// --- Functions run in the page (their arguments alone) ---------------------

// The log's children as the contract names them: the program's standard
// output (text nodes), its standard error, and the learner's echoed lines,
// a very long one as its length; `other` counts whatever else is there.
function log_state() {
  const log = document.getElementById('log');
  if (!log) return null;
  // at: where in the output each echo stands.
  const state = { stdout: '', stderr: '', typed: [], at: [], summaries: [], hidden: [], other: 0 };
  for (const node of log.childNodes) {
    if (node.nodeType === Node.TEXT_NODE) {
      state.stdout += node.data;
    } else if (node.nodeName === 'SPAN' && node.classList.contains('stderr')) {
      state.stderr += node.textContent;
    } else if (node.nodeName === 'SPAN' && node.classList.contains('typed')) {
      const text = node.textContent;
      if (node.classList.contains('sr-only')) {
        state.summaries.push(text);
      } else {
        state.typed.push(text.length > 1000 ? `${text[0]} x ${text.length - 1}${text.slice(-1)}` : text);
        state.at.push(state.stdout.length);
        state.hidden.push(node.getAttribute('aria-hidden') === 'true');
      }
    } else {
      state.other++;
    }
  }
  return state;
}

function stdout_is(want) {
  const log = document.getElementById('log');
  if (!log) return false;
  let text = '';
  for (const node of log.childNodes) if (node.nodeType === Node.TEXT_NODE) text += node.data;
  return text === want;
}

function status_is(want) {
  const status = document.getElementById('status');
  return status !== null && status.textContent.trim() === want;
}

function status_text() {
  const status = document.getElementById('status');
  return status ? status.textContent.trim() : null;
}

// The answer field, the focus, "Start again" and the touch keys.
function controls() {
  const line = document.getElementById('line');
  const again = document.getElementById('again');
  const touch = document.getElementById('touch');
  const active = document.activeElement;
  return {
    line: line && { hidden: line.hidden, shown: line.getClientRects().length > 0, value: line.value },
    again: again && { hidden: again.hidden, shown: again.getClientRects().length > 0, text: again.textContent.trim() },
    touch: touch && { hidden: touch.hidden, shown: touch.getClientRects().length > 0 },
    focus: active ? active.id || active.nodeName : null,
  };
}

function focus_line() {
  const line = document.getElementById('line');
  line.focus();
  return document.activeElement === line;
}

function blur_all() {
  if (document.activeElement) document.activeElement.blur();
  window.getSelection().removeAllRanges();
  return document.activeElement === document.body || document.activeElement === null;
}

// A paste as the page gets one from the system: a paste event on the field
// holding `text` (for an engine that gives a script no clipboard).
function paste_event(text) {
  const line = document.getElementById('line');
  line.focus();
  const data = new DataTransfer();
  data.setData('text/plain', text);
  const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  line.dispatchEvent(event);
  return line.value.length;
}

// The page and the log: do they scroll, sideways or at all; is the field in
// the window; how wide is the log in characters of its own font, and how
// far from the centre; the text's size.
function layout() {
  const log = document.getElementById('log');
  const line = document.getElementById('line');
  const page = document.scrollingElement || document.documentElement;
  const style = getComputedStyle(log);
  const probe = document.createElement('span');
  probe.style.font = style.font;
  probe.style.whiteSpace = 'pre';
  probe.style.position = 'absolute';
  probe.textContent = '0'.repeat(100);
  document.body.appendChild(probe);
  const character = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const box = log.getBoundingClientRect();
  const field = line.getBoundingClientRect();
  const content = log.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  return {
    window: [window.innerWidth, window.innerHeight],
    page: [page.scrollWidth, page.scrollHeight],
    log_sideways: log.scrollWidth > log.clientWidth,
    field: [Math.round(field.top), Math.round(field.bottom)],
    columns: Math.round(content / character),
    margins: [Math.round(box.left), Math.round(window.innerWidth - box.right)],
    font: parseFloat(style.fontSize),
    family: style.fontFamily,
    white_space: style.whiteSpace,
  };
}

// The words of the log's output whose client rects lie on more than one
// line: a word broken across lines.
function broken_words() {
  const log = document.getElementById('log');
  const broken = [];
  for (const node of log.childNodes) {
    if (node.nodeType !== Node.TEXT_NODE) continue;
    for (const word of node.data.matchAll(/\S+/g)) {
      const range = document.createRange();
      range.setStart(node, word.index);
      range.setEnd(node, word.index + word[0].length);
      const tops = new Set([...range.getClientRects()].filter((rect) => rect.width > 0)
        .map((rect) => Math.round(rect.top)));
      if (tops.size > 1) broken.push(word[0]);
    }
  }
  return broken;
}

// Where the end's status and "Start again" are, against the bottom of the
// log's last line, in px and in the log's lines.
function end_placement() {
  const log = document.getElementById('log');
  const range = document.createRange();
  range.selectNodeContents(log);
  const rects = [...range.getClientRects()].filter((rect) => rect.height > 0);
  const last = rects.length ? Math.max(...rects.map((rect) => rect.bottom)) : log.getBoundingClientRect().bottom;
  const line_height = parseFloat(getComputedStyle(log).lineHeight) || parseFloat(getComputedStyle(log).fontSize) * 1.2;
  const status = document.getElementById('status').getBoundingClientRect();
  const again = document.getElementById('again').getBoundingClientRect();
  // The gap between two boxes, 0 where they overlap.
  const gap = (a, b) => Math.max(0, b.left - a.right, a.left - b.right, b.top - a.bottom, a.top - b.bottom);
  return {
    status_below: Math.round(status.top - last),
    status_gap: gap(status, { left: -1e9, right: 1e9, top: last, bottom: last }) / line_height,
    again_gap: gap(status, again) / line_height,
    in_window: again.bottom <= window.innerHeight && status.bottom <= window.innerHeight,
  };
}

// What scrolls the log (the log, a box around it, or the page) and where it is; with
// `to_top`, scrolled to its top first. Is the log's newest line in view?
// With `until_newest`, nothing (false) while it is not, to wait on.
function log_scroll(to_top, until_newest = false) {
  const log = document.getElementById('log');
  let box = log;
  while (box !== null && !(box.scrollHeight > box.clientHeight + 1 &&
    /auto|scroll/.test(getComputedStyle(box).overflowY))) box = box.parentElement;
  const own = box !== null && box !== document.documentElement && box !== document.body;
  if (!own) box = document.scrollingElement;
  if (to_top) box.scrollTop = 0;
  const range = document.createRange();
  range.selectNodeContents(log);
  const rects = [...range.getClientRects()].filter((rect) => rect.height > 0);
  const last = rects[rects.length - 1];
  const view = own ? box.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
  const seen = {
    scrolls: box.scrollHeight > box.clientHeight + 1,
    top: Math.round(box.scrollTop),
    newest_in_view: last.top >= view.top - 1 && last.bottom <= Math.min(view.bottom, window.innerHeight) + 1,
  };
  return until_newest && !seen.newest_in_view ? false : seen;
}

// The touch keys shown, each with its box, and whether its label lies
// inside that box.
function touch_keys() {
  return [...document.querySelectorAll('#touch button, #stop button')]
    .filter((button) => button.getClientRects().length > 0).map((button) => {
      const box = button.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(button);
      const label = range.getBoundingClientRect();
      return {
        key: button.dataset.key, width: Math.round(box.width), height: Math.round(box.height),
        top: Math.round(box.top), bottom: Math.round(box.bottom), left: Math.round(box.left), right: Math.round(box.right),
        inside: label.left >= box.left && label.right <= box.right && label.top >= box.top && label.bottom <= box.bottom,
      };
    });
}

// The page's rules for a touch screen applied as they are, for an engine
// whose automation cannot emulate one: the touch layout, to measure.
function as_touch_screen() {
  const rules = [];
  for (const sheet of document.styleSheets) {
    for (const rule of sheet.cssRules) {
      if (rule.media && /pointer:\s*coarse/.test(rule.media.mediaText)) {
        for (const inner of rule.cssRules) rules.push(inner.cssText);
      }
    }
  }
  const style = document.createElement('style');
  style.textContent = rules.join('\n');
  document.head.appendChild(style);
  return rules.length;
}

// The hint under the field: its text, shown or not, and whether it is
// under the field.
function hint_state() {
  const hint = document.getElementById('hint');
  const line = document.getElementById('line').getBoundingClientRect();
  const box = hint.getBoundingClientRect();
  return { text: hint.textContent, shown: hint.getClientRects().length > 0, under: box.top >= line.bottom - 1 };
}

// The accessibility names and attributes the page promises.
function names() {
  const attributes = (id, list) => {
    const element = document.getElementById(id);
    if (!element) return null;
    const found = { tag: element.nodeName };
    for (const name of list) found[name] = element.getAttribute(name);
    return found;
  };
  return {
    log: attributes('log', ['role', 'aria-label']),
    line: attributes('line', ['aria-label', 'autocapitalize', 'enterkeyhint', 'rows']),
    touch: attributes('touch', ['role', 'aria-label']),
    keys: [...document.querySelectorAll('#touch button, #stop button')].map((button) => button.dataset.key),
    status: attributes('status', ['role']),
    again: attributes('again', ['hidden']),
    title: document.title,
    lang: document.documentElement.lang,
  };
}

function axe_run() {
  return window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  }).then((result) => result.violations.map((violation) =>
    `${violation.id}: ${violation.help} (${violation.nodes.map((node) => node.target.join(' ')).join(', ')})`));
}

// --- Sessions and pages ----------------------------------------------------

let server = null;
const sessions = new Map();

after(async () => {
  for (const session of sessions.values()) await session.close().catch(() => {});
  if (server) await server.close();
});

function within(promise, ms, what) {
  let timer;
  return Promise.race([promise, new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms);
  })]).finally(() => clearTimeout(timer));
}

// The engine's browser of this kind (`touch`: a phone's coarse pointer),
// opened once and kept for the scenarios after; opened anew when it no
// longer answers, so that one scenario's crash fails that scenario alone.
async function session(kind = 'fine') {
  let s = sessions.get(kind);
  if (s) {
    const alive = await within(s.evaluate(() => true), 10000, 'the browser').catch(() => false);
    if (!alive) {
      sessions.delete(kind);
      await s.close().catch(() => {});
      s = undefined;
    }
  }
  if (!s) {
    const size = kind === 'touch' ? phone : laptop;
    s = await engines.open(engine, build, { ...size, touch: kind === 'touch' });
    s.size = size;
    sessions.set(kind, s);
  }
  return s;
}

async function site_url() {
  if (!server) server = await engines.serve(site);
  return server.url;
}

const file_url = `file://${path.resolve(site, 'index.html')}`;

// The game a page keeps for its tab, dropped: `clear` true.
function kept_game(clear) {
  try {
    const had = sessionStorage.length > 0;
    if (clear) sessionStorage.clear();
    return had;
  } catch (error) {
    return false;
  }
}

// The page loaded afresh at `size`, question 1 on screen: no game that an
// earlier scenario left in the tab (the page keeps one for a reload).
async function open_page(kind, size, url) {
  const s = await session(kind);
  if (s.size.width !== size.width || s.size.height !== size.height || s.size.scale !== size.scale) {
    await s.resize(size.width, size.height, size.scale);
    s.size = size;
  }
  const address = url || await site_url();
  await s.evaluate(kept_game, true).catch(() => false);
  await s.goto(address);
  if (await s.evaluate(kept_game, true)) await s.goto(address);
  // The first screen and the field show before the program runs; the
  // page's script, once it has come.
  await until_stdout(s, first_screen, 'question 1', 20000);
  await s.wait_for(() => document.getElementById('line')?.hidden === false && typeof window.qav === 'object',
    'the answer field and the page\'s script', 20000);
  return s;
}

function size_name(s) {
  return `${s.size.width}x${s.size.height}${s.size.scale ? `-zoom-${s.size.scale * 100}` : ''}`;
}

function shot(s, what) {
  return s.screenshot(path.join(shots, `${engine}-${size_name(s)}-${what}.png`));
}

// Waits until the log's output is `want`; past `ms`, fails showing how the
// output differs.
async function until_stdout(s, want, what, ms = 10000) {
  try {
    await s.wait_for(stdout_is, what, ms, want);
  } catch (error) {
    const state = await s.evaluate(log_state).catch(() => null);
    if (state === null) throw error;
    assert.equal(state.stdout, want, `${error.message}: the log's output is not the program's`);
  }
}

async function until_status(s, want, ms = 10000) {
  try {
    await s.wait_for(status_is, `the status "${want}"`, ms, want);
  } catch (error) {
    assert.equal(await s.evaluate(status_text), want, error.message);
  }
}

// `text` pasted into the answer field: through the clipboard and Ctrl-V as
// a learner does, where the engine lets a script fill the clipboard;
// elsewhere as a paste event made by a script.
async function paste(s, text) {
  if (s.can.clipboard) {
    await s.evaluate(focus_line);
    await s.evaluate((clip) => navigator.clipboard.writeText(clip), text);
    await s.press('Control+v');
  } else {
    await s.evaluate(paste_event, text);
  }
}

async function answer(s, text) {
  await s.type(text);
  await s.press('Enter');
}

// The program read every line it was handed and waits for the next.
async function until_waiting(s, answers, what) {
  await until_stdout(s, waiting_after(answers), what);
}

// The end of a game: the status, the field and the keys gone, "Start
// again" offered right under the last line but not focused, and the output
// the program's own for `input` (where the program read it all).
async function check_end(s, status, input) {
  await until_status(s, status);
  const seen = await s.evaluate(controls);
  assert.equal(seen.line.hidden, true, 'the answer field hidden at the end');
  if (seen.touch) assert.equal(seen.touch.hidden, true, 'the touch keys hidden at the end');
  assert.equal(seen.line.shown, false, 'the answer field not shown at the end');
  if (seen.touch) assert.equal(seen.touch.shown, false, 'no touch keys at the end');
  assert.equal(seen.again.hidden, false, '"Start again" offered');
  assert.equal(seen.again.text, 'Start again');
  assert.notEqual(seen.focus, 'again', '"Start again" is not focused for the learner');
  const placed = await s.evaluate(end_placement);
  assert.ok(placed.status_below >= -2 && placed.status_gap <= 2 && placed.again_gap <= 2,
    `the status and "Start again" right under the last line: ${JSON.stringify(placed)}`);
  if (input !== undefined) {
    const state = await s.evaluate(log_state);
    assert.equal(state.stdout, stdout_for(input), 'the log\'s output is the program\'s for the same input');
  }
}

// --- The scenarios ------------------------------------------------------------

test('the site\'s files, and what the page loads', async () => {
  assert.deepEqual(fs.readdirSync(site).sort(), [...site_files].sort());
  const s = await open_page('fine', laptop);
  const loaded = await s.evaluate(() => performance.getEntriesByType('resource')
    .map((entry) => new URL(entry.name).pathname.replace(/^.*\//, '')));
  for (const file of page_files) assert.ok(loaded.includes(file), `${file} loaded: ${loaded.join(' ')}`);
  for (const file of loaded) assert.ok(site_files.includes(file), `${file} is one of the site's: ${loaded.join(' ')}`);
});

// A whole game with the keyboard, one slip corrected, at each size; at
// question 10 the layout, at the end the score through a second Enter.
test('full marks', async (t) => {
  const cases = [
    { name: 'a phone, over http', size: phone },
    { name: 'a laptop, from the file', size: laptop, url: file_url },
    { name: 'a small phone, over http', size: small_phone },
    { name: 'a wide screen, over http', size: full_hd },
  ];
  for (const { name, size, url } of cases) {
    await t.test(`${name}, ${size.width}x${size.height}`, async () => {
      const s = await open_page('fine', size, url);
      assert.equal((await s.evaluate(controls)).focus, 'line', 'the answer field has the focus at the start');
      await shot(s, 'question-1');
      await s.type('B');
      await s.press('Backspace');
      for (const key of keys.slice(0, 9)) await answer(s, key);
      await until_waiting(s, keys.slice(0, 9), 'question 10');
      await s.type(keys[9]);
      await shot(s, 'question-10');
      // The page brings the newest line into view at its next frame.
      await s.wait_for(() => {
        const field = document.getElementById('line').getBoundingClientRect();
        return field.top >= 0 && field.bottom <= window.innerHeight;
      }, 'the answer field in sight', 3000).catch(() => {});
      const seen = await s.evaluate(layout);
      const shown = JSON.stringify(seen);
      assert.ok(seen.page[0] <= seen.window[0] && !seen.log_sideways, `no sideways scroll: ${shown}`);
      if (size === laptop) assert.ok(seen.page[1] <= seen.window[1], `no page scroll at question 10: ${shown}`);
      assert.ok(seen.field[0] >= 0 && seen.field[1] <= seen.window[1], `the answer field in sight: ${shown}`);
      assert.ok(seen.font >= 16, `text of 16 px at least: ${shown}`);
      await s.press('Enter');
      await until_status(s, 'Press Enter to finish');
      await shot(s, 'press-enter');
      await s.press('Enter');
      await until_status(s, 'Finished: 30/30');
      await s.press('Enter');  // pressed twice, as learners do
      await check_end(s, 'Finished: 30/30', full_marks_input);
      const state = await s.evaluate(log_state);
      assert.deepEqual(state.typed, [...keys.map((key) => `${key}\n`), '\n'], 'each answer echoed, then the last Enter');
      assert.equal(state.stderr, '');
      assert.equal(state.other, 0, 'nothing in the log but output and echoes');
      await shot(s, 'full-marks');
    });
  }
});

test('no word broken on the first screen', async (t) => {
  for (const size of [small_phone, phone]) {
    await t.test(`${size.width}x${size.height}`, async () => {
      const s = await open_page('fine', size);
      const style = await s.evaluate(layout);
      assert.equal(style.white_space, 'pre-wrap');
      assert.match(style.family, /mono/i);
      assert.deepEqual(await s.evaluate(broken_words), []);
    });
  }
});

test('a readable column, centred, on a wide screen', async () => {
  const s = await open_page('fine', full_hd);
  const seen = await s.evaluate(layout);
  const shown = JSON.stringify(seen);
  // The quiz's longest line fits, and a line is no longer than can be read.
  assert.ok(seen.columns >= 60 && seen.columns <= 100, `60 to 100 characters wide: ${shown}`);
  assert.ok(Math.abs(seen.margins[0] - seen.margins[1]) <= 2, `centred: ${shown}`);
});

// The keys of the console's line mode, each from question 1; the program
// must get exactly the line the field showed.
test('the keys', async (t) => {
  const cases = [
    {
      name: 'Backspace takes back a letter',
      async keys(s) {
        await s.type('B');
        await s.press('Backspace');
        await s.type(keys[0]);
      },
      field: keys[0],
    },
    {
      name: 'Ctrl-Z shows ^Z, needs Enter, and Backspace takes it back whole',
      async keys(s) {
        await s.type(keys[0]);
        await s.press('Control+z');
        const seen = await s.evaluate(controls);
        assert.equal(seen.line.value, `${keys[0]}^Z`, 'Ctrl-Z shown as ^Z');
        assert.deepEqual((await s.evaluate(log_state)).typed, [], 'nothing handed over before Enter');
        await s.press('Backspace');
      },
      field: keys[0],
    },
    {
      name: 'arrows and function keys leave the line as it is',
      async keys(s) {
        await s.type(`X${keys[0]}`);
        for (const key of ['ArrowLeft', 'ArrowUp', 'ArrowDown', 'ArrowRight', 'F2', 'F9']) {
          await s.press(key);
          assert.equal((await s.evaluate(controls)).line.value, `X${keys[0]}`, `after ${key}`);
        }
        await s.press('End');
        await s.press('Backspace');
        await s.press('Backspace');
        await s.type(keys[0]);
      },
      field: keys[0],
    },
    {
      name: 'Tab and Shift-Tab move the focus out and back',
      async keys(s) {
        // Something to move to on either side of the page, where the
        // browser's own bars would otherwise take the focus.
        await s.evaluate(() => {
          for (const [id, where] of [['before', 'afterbegin'], ['after', 'beforeend']]) {
            document.body.insertAdjacentHTML(where, `<button id="${id}">${id}</button>`);
          }
        });
        await s.type(keys[0]);
        await s.press('Tab');
        assert.equal((await s.evaluate(controls)).focus, 'after', 'Tab: the focus moves on');
        await s.press('Shift+Tab');
        assert.equal((await s.evaluate(controls)).focus, 'line', 'Shift-Tab: back in the field');
        await s.press('Shift+Tab');
        assert.equal((await s.evaluate(controls)).focus, 'before', 'Shift-Tab again: back before it');
        await s.press('Tab');
        assert.equal((await s.evaluate(controls)).focus, 'line', 'Tab: in the field again');
      },
      field: keys[0],
    },
    {
      name: 'Ctrl-C with text selected in the log copies, and the game goes on',
      async keys(s) {
        await copy(s, () => {
          // As a selection with the mouse does, the focus leaves the field.
          document.activeElement.blur();
          const range = document.createRange();
          range.selectNodeContents(document.getElementById('log').firstChild);
          window.getSelection().removeAllRanges();
          window.getSelection().addRange(range);
          return window.getSelection().toString();
        });
        // A click on the quiz's text, not a selection, brings the line back.
        await s.click('#log');
        await s.wait_for(() => document.activeElement.id === 'line', 'a click on the log to bring the focus to the field',
          2000);
        await s.type(keys[0]);
      },
      field: keys[0],
    },
    {
      name: 'Ctrl-C with text selected in the field copies, and the game goes on',
      async keys(s) {
        await s.type('CD');
        await copy(s, () => {
          document.getElementById('line').select();
          return 'CD';
        });
        await s.press('Backspace');
        await s.type(keys[0]);
      },
      field: keys[0],
    },
  ];
  for (const sized of [phone, laptop]) {
    for (const step of cases) {
      await t.test(`${step.name}, ${sized.width}x${sized.height}`, async () => {
        const s = await open_page('fine', sized);
        await step.keys(s);
        assert.equal((await s.evaluate(controls)).line.value, step.field, 'the line the field shows');
        await s.press('Enter');
        await until_waiting(s, [step.field], 'question 2');
        const state = await s.evaluate(log_state);
        assert.deepEqual(state.typed, [`${step.field}\n`], 'the line echoed');
        assert.equal(await s.evaluate(status_text), '', 'the game goes on');
      });
    }
  }
});

// Ctrl-C over a selection: the browser copies it (the copy event comes,
// and where a script may read the clipboard, the text is there); the
// program is not stopped.
async function copy(s, select) {
  await s.evaluate(() => {
    window.qav_copied = null;
    document.addEventListener('copy', () => { window.qav_copied = window.getSelection().toString() || 'field'; },
      { once: true });
  });
  const selected = await s.evaluate(select);
  assert.ok(selected.length > 0, 'something selected');
  await s.press('Control+c');
  await s.wait_for(() => window.qav_copied, 'the copy', 5000);
  if (s.can.clipboard) {
    assert.equal(await s.evaluate(() => navigator.clipboard.readText()), selected, 'the selection on the clipboard');
  }
  assert.equal(await s.evaluate(status_text), '', 'not stopped');
}

// Every way a game ends by the keyboard, the status saying which; where the
// program read all its input, the log's output is its own for those bytes.
test('the statuses of every way to end', async (t) => {
  const cases = [
    {
      name: 'Ctrl-Z after an answer',
      async keys(s) {
        await answer(s, keys[0]);
        await s.press('Control+z');
        await s.press('Enter');
      },
      status: 'Input ended early (Ctrl-Z): 3/30', input: `${keys[0]}\r\n\x1a\r\n`, echoed: [`${keys[0]}\n`, '^Z\n'],
    },
    {
      name: 'a stray Ctrl-Z before an answer',
      async keys(s) {
        await s.press('Control+z');
        await answer(s, keys[0]);
      },
      status: 'Input ended early (Ctrl-Z): 0/30', input: `\x1a${keys[0]}\r\n`, echoed: [`^Z${keys[0]}\n`],
    },
    {
      name: 'Ctrl-D on an empty field',
      async keys(s) {
        await s.press('Control+d');
      },
      status: 'Input ended early (Ctrl-D): 0/30', input: '',
    },
    {
      name: 'Ctrl-C in the field',
      async keys(s) {
        await s.press('Control+c');
      },
      status: 'Stopped with Ctrl-C', echoed: ['^C\n'],
    },
    {
      name: 'Ctrl-C in the page',
      async keys(s) {
        assert.ok(await s.evaluate(blur_all), 'the focus out of the field');
        await s.press('Control+c');
      },
      status: 'Stopped with Ctrl-C', echoed: ['^C\n'],
    },
  ];
  for (const sized of [phone, laptop]) {
    for (const ending of cases) {
      await t.test(`${ending.name}, ${sized.width}x${sized.height}`, async () => {
        const s = await open_page('fine', sized);
        await ending.keys(s);
        await check_end(s, ending.status, ending.input);
        if (ending.echoed) assert.deepEqual((await s.evaluate(log_state)).typed, ending.echoed, 'the echo');
        await shot(s, `end-${ending.name.replace(/\W+/g, '-').toLowerCase()}`);
      });
    }
  }
});

// Keys typed while the program is still on its way (its script held back
// by the server): the field takes them from the first frame that shows
// question 1, and the lines entered then reach the program in order, each
// echoed where the program reads it; what follows stays in the field.
test('keys typed before the program runs', async () => {
  const s = await session('fine');
  if (s.size.width !== laptop.width || s.size.height !== laptop.height) {
    await s.resize(laptop.width, laptop.height);
    s.size = laptop;
  }
  const held = await engines.serve(site, { hold: 'qav.js' });
  try {
    // Not waiting for the load, which some engines hold for the script.
    await s.goto(held.url, { parsed: true });
    await until_stdout(s, first_screen, 'question 1', 20000);
    assert.deepEqual(await s.evaluate(() => [typeof window.qav, document.activeElement.id]), ['undefined', 'line'],
      'question 1 and a focused field before the page\'s script');
    const wrong = ['A', 'B', 'C', 'D'].find((letter) => letter !== keys[0]);
    await answer(s, wrong);
    await answer(s, keys[0]);
    await s.type(keys[1]);
    assert.equal(await s.evaluate(() => typeof window.qav), 'undefined', 'all typed before the page\'s script ran');
    held.release();
    await until_waiting(s, [wrong, keys[0]], 'question 2 after the lines typed ahead');
    const state = await s.evaluate(log_state);
    assert.deepEqual(state.typed, [`${wrong}\n`, `${keys[0]}\n`]);
    assert.deepEqual(state.at, [0, 1].map((answered) => waiting_after([wrong, keys[0]].slice(0, answered)).length),
      'each line echoed where the program read it');
    assert.equal((await s.evaluate(controls)).line.value, keys[1], 'the line being typed left in the field');
    await answer(s, '');
    await until_waiting(s, [wrong, keys[0], keys[1]], 'question 3: the page goes on as usual');
  } finally {
    held.release();
    await held.close();
  }
});

// By Ctrl-V where the engine lets a script fill the clipboard, otherwise by
// a paste event (the subtests' names say which).
test('pasted lines', async (t) => {
  const s = await session('fine');
  const by = s.can.clipboard ? 'Ctrl-V' : 'a paste event';
  for (const [name, end] of [['LF', '\n'], ['CR LF', '\r\n']]) {
    await t.test(`several lines, ${name}: one per line, the rest in the field (${by})`, async () => {
      await open_page('fine', laptop);
      await paste(s, keys.slice(0, 3).join(end));
      await until_waiting(s, keys.slice(0, 2), 'question 3');
      assert.equal((await s.evaluate(controls)).line.value, keys[2], 'the last line left in the field');
      assert.deepEqual((await s.evaluate(log_state)).typed, keys.slice(0, 2).map((key) => `${key}\n`));
    });
  }
  // Lines handed over before the program reads them wait in order, each
  // echoed where the program reads it, as a console shows type-ahead.
  await t.test(`a whole game in one paste (${by})`, async () => {
    await open_page('fine', laptop);
    await paste(s, `${keys.join('\n')}\n\n`);
    await check_end(s, 'Finished: 30/30', full_marks_input);
    const reads = [...keys, ''].map((key, answered) => waiting_after(keys.slice(0, answered)).length);
    assert.deepEqual((await s.evaluate(log_state)).at, reads, 'each answer echoed under its question');
  });
});

// A 1 MiB answer pasted on a phone: all of it in the field, handed over as
// one line and echoed wrapped, not read aloud whole; the next answer,
// typed at once, counts.
test('the 1 MB paste', async () => {
  const s = await open_page('fine', phone);
  const big = 1024 * 1024;
  await paste(s, 'x'.repeat(big));
  assert.equal(await s.evaluate(() => document.getElementById('line').value.length), big, 'the paste taken whole');
  await s.press('Enter');
  await answer(s, keys[0]);
  await until_stdout(s, waiting_after(['x'.repeat(big), keys[0]]), 'question 2 after the long answer', 60000);
  const state = await s.evaluate(log_state);
  assert.deepEqual(state.typed, [`x x ${big}\n`, `${keys[0]}\n`]);
  assert.deepEqual(state.hidden, [true, false], 'the long echo hidden from screen readers');
  assert.equal(state.summaries.length, 1, 'a summary of it for screen readers');
  assert.ok(state.summaries[0].length > 0 && state.summaries[0].length < 200, state.summaries[0]);
  const seen = await s.evaluate(() => {
    const long = document.querySelector('#log span.typed[aria-hidden="true"]').getBoundingClientRect();
    const log = document.getElementById('log');
    return {
      long: [long.width, long.height], log: log.clientWidth,
      sideways: document.documentElement.scrollWidth > window.innerWidth || log.scrollWidth > log.clientWidth,
      // Nothing of it (its summary among them) outside the quiz's column.
      page_scroll: document.documentElement.scrollHeight > window.innerHeight,
    };
  });
  assert.ok(!seen.sideways && !seen.page_scroll && seen.long[0] <= seen.log && seen.long[1] > 1000,
    `the long line wraps within the log: ${JSON.stringify(seen)}`);
  await shot(s, 'big-paste');
});

// The output handed over as from a pipe, so that no typing scrolls the
// field into view: only the page's own keeping of the newest line counts.
test('the newest line in view, unless scrolled up', async () => {
  const s = await open_page('fine', phone);
  await paste(s, `${keys.slice(0, 5).join('\n')}\n`);
  await until_waiting(s, keys.slice(0, 5), 'question 6');
  // The page scrolls in its next frame, as a browser draws.
  const before = await s.wait_for(log_scroll, 'the newest line in view', 2000, false, true);
  assert.ok(before.scrolls, `the column scrolls: ${JSON.stringify(before)}`);
  const up = await s.evaluate(log_scroll, true);
  assert.ok(!up.newest_in_view, `scrolled up: ${JSON.stringify(up)}`);
  await s.evaluate((line) => window.qav.input(line), `${keys[5]}\r\n`);
  await until_waiting(s, keys.slice(0, 6), 'question 7');
  // Two frames: a page that followed the output would have scrolled by then.
  await s.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  const after = await s.evaluate(log_scroll, false);
  assert.equal(after.top, up.top, 'scrolled up, the learner stays where they read');
});

// An answer longer than the memory cap, handed over as from a pipe: the
// program stops with 203 and its report in standard error's colour.
test('the memory cap', async (t) => {
  const s = await open_page('fine', laptop);
  if (!(memory_cap > 0)) {
    t.skip('QAV_MEMORY_CAP is not set');
    return;
  }
  await s.evaluate((size) => window.qav.input(`${'x'.repeat(size)}\r\n`), memory_cap + 1024 * 1024);
  await check_end(s, 'Stopped: the answer was too long for memory (error 203)');
  await shot(s, 'memory-cap');
  const state = await s.evaluate(log_state);
  assert.match(state.stderr, /^Runtime error 203 at \$[0-9A-F]{16}\n/);
  assert.match(state.stderr, /\n\n$/, 'the report ends with an empty line');
  await t.test('the report names the routine that read the answer, at non-zero offsets', () => {
    assert.match(state.stderr, /\n {2}\$[0-9A-F]{16} {2}run_quiz\(\)\n/);
    const lines = state.stderr.split('\n').filter((line) => line.startsWith('  $'));
    assert.ok(lines.length >= 3, `a trace of the active calls: ${state.stderr}`);
    for (const line of lines) assert.match(line, /^ {2}\$(?!0{16})[0-9A-F]{16} {2}\S/, 'an offset and a routine');
  });
  assert.equal(state.stdout, first_screen, 'standard error kept out of the output');
  const colours = await s.evaluate(() => [getComputedStyle(document.getElementById('log')).color,
    getComputedStyle(document.querySelector('#log span.stderr')).color]);
  assert.notEqual(colours[1], colours[0], 'standard error in a colour of its own');
});

// "Start again", reached with the keyboard alone after an end: a clean log,
// the field back, and a program that reads, without a reload.
test('restart', async () => {
  const s = await open_page('fine', laptop);
  await s.press('Control+d');
  await until_status(s, 'Input ended early (Ctrl-D): 0/30');
  await s.evaluate(() => { window.qav_not_reloaded = true; });
  for (let tab = 0; tab < 8 && (await s.evaluate(controls)).focus !== 'again'; tab++) await s.press('Tab');
  assert.equal((await s.evaluate(controls)).focus, 'again', 'Tab reaches "Start again"');
  await s.press('Enter');
  await until_stdout(s, first_screen, 'question 1 again');
  const state = await s.evaluate(log_state);
  assert.deepEqual([state.typed, state.stderr, state.other], [[], '', 0], 'a clean log');
  const seen = await s.evaluate(controls);
  assert.deepEqual([seen.line.hidden, seen.again.hidden, seen.focus], [false, true, 'line'],
    'the field back, with the focus');
  assert.equal(await s.evaluate(status_text), '');
  await answer(s, keys[0]);
  await until_waiting(s, [keys[0]], 'question 2');
  assert.equal(await s.evaluate(() => window.qav_not_reloaded), true, 'not reloaded');
});

test('the help line for the device', async (t) => {
  for (const kind of ['fine', 'touch']) {
    await t.test(kind === 'fine' ? 'a mouse and keyboard' : 'a touch screen', async (t) => {
      if (kind === 'touch') {
        const fine = await session('fine');
        if (!fine.can.touch) {
          t.skip(fine.why.touch);
          return;
        }
      }
      const s = await open_page(kind, phone);
      const shown = await s.evaluate(() => ['.help-keys', '.help-touch', '#touch'].map((selector) => {
        const element = document.querySelector(selector);
        return element !== null && getComputedStyle(element).display !== 'none' && element.getClientRects().length > 0;
      }));
      assert.deepEqual(shown, kind === 'fine' ? [true, false, false] : [false, true, true],
        'help for keys, help for touch, touch keys');
      // The script writes the help line from its table of keys: the same
      // as the page shows before it runs.
      const source = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
      const live = await s.evaluate(() => ['.help-keys', '.help-touch'].map((selector) =>
        document.querySelector(selector).innerHTML));
      for (const [i, name] of ['help-keys', 'help-touch'].entries()) {
        const found = new RegExp(`<span class="${name}">(.*?)</span>`, 's').exec(source);
        assert.equal(live[i], found && found[1], `${name}: the page's own as the table makes it`);
      }
      assert.match(live[0], /capital letter \(A, B, C or D\)/);
    });
  }
});

// The touch keys' layout, measured in every engine (WebKit's automation
// has no touch screen: there the page's rules for one are applied as they
// are): a thumb's size, labels inside, Stop apart from Enter, and a tap on
// Stop asks first, its "No" where Stop was.
test('touch keys a thumb can hit, Stop apart', async (t) => {
  for (const size of [small_phone, phone]) {
    await t.test(`${size.width}x${size.height}`, async () => {
      const s = await open_page('fine', size);
      assert.ok(await s.evaluate(as_touch_screen) > 0, 'the rules for a touch screen');
      const keys_seen = await s.evaluate(touch_keys);
      assert.deepEqual(keys_seen.map((key) => key.key), ['Stop', ...touch_row]);
      for (const key of keys_seen) {
        assert.ok(key.width >= 44 && key.height >= 44 && key.inside && key.bottom <= size.height,
          `${key.key}: 44x44 px at least, its label inside, in sight: ${JSON.stringify(key)}`);
      }
      const stop = keys_seen.find((key) => key.key === 'Stop');
      const enter = keys_seen.find((key) => key.key === 'Enter');
      const log = await s.evaluate(() => document.getElementById('screen').getBoundingClientRect().toJSON());
      assert.ok(stop.bottom <= log.top && enter.top >= log.bottom, 'Stop above the quiz, Enter under it');
      await shot(s, 'touch-layout');
      await s.click('#stop button[data-key="Stop"]');
      const asked = await s.evaluate(touch_keys);
      const no = asked.find((key) => key.key === 'Stop-no');
      assert.ok(no && no.left < stop.right && no.right > stop.left && no.top < stop.bottom && no.bottom > stop.top,
        `"No" where Stop was: ${JSON.stringify(asked)}`);
      for (const key of asked) assert.ok(key.width >= 44 && key.height >= 44 && key.inside, JSON.stringify(key));
      assert.equal(await s.evaluate(status_text), '', 'one tap stops nothing');
      await shot(s, 'stop-asked');
      await s.click('#stop button[data-key="Stop-no"]');
      assert.deepEqual((await s.evaluate(touch_keys)).map((key) => key.key), ['Stop', ...touch_row], 'Stop back');
      await s.click('#stop button[data-key="Stop"]');
      await s.press('Escape');
      assert.deepEqual((await s.evaluate(touch_keys)).map((key) => key.key), ['Stop', ...touch_row],
        'Stop back after Escape');
      await answer(s, keys[0]);
      await until_waiting(s, [keys[0]], 'question 2, after "No"');
      await s.click('#stop button[data-key="Stop"]');
      await s.click('#stop button[data-key="Stop-yes"]');
      await check_end(s, 'Stopped with the Stop key');
      assert.deepEqual((await s.evaluate(log_state)).typed, [`${keys[0]}\n`, '^C\n']);
    });
  }
});

// On a phone's touch screen: a whole game by the keys alone, a key
// typed on a keyboard with no focus, and Stop by taps.
test('touch keys and Stop', async (t) => {
  const fine = await session('fine');
  if (!fine.can.touch) {
    t.skip(fine.why.touch);
    return;
  }
  const tap = (s, key) => s.click(`[data-key="${key}"]`);
  for (const size of [small_phone, phone]) {
    await t.test(`a whole game, ${size.width}x${size.height}`, async () => {
      const s = await open_page('touch', size);
      const row = await s.evaluate(touch_keys);
      assert.deepEqual(row.map((button) => button.key), ['Stop', ...touch_row]);
      for (const button of row) {
        assert.ok(button.height >= 44 && button.width >= 44 && button.inside && button.bottom <= size.height,
          `${button.key}: 44x44 px at least, its label inside, in sight: ${JSON.stringify(button)}`);
      }
      await shot(s, 'touch');
      await tap(s, 'B');
      await tap(s, 'Backspace');
      for (const key of keys) {
        await tap(s, key);
        await tap(s, 'Enter');
      }
      await until_status(s, 'Press Enter to finish');
      await tap(s, 'Enter');
      await check_end(s, 'Finished: 30/30', full_marks_input);
      await shot(s, 'touch-full-marks');
    });
  }
  await t.test('a keyboard with the focus nowhere types into the field', async () => {
    const s = await open_page('touch', phone);
    assert.notEqual((await s.evaluate(controls)).focus, 'line', 'no focus at the start on a touch screen');
    await answer(s, keys[0]);
    await until_waiting(s, [keys[0]], 'question 2');
  });
  await t.test('Stop: a double tap keeps the game, Stop then Yes ends it', async () => {
    const s = await open_page('touch', phone);
    await tap(s, keys[0]);
    await tap(s, 'Enter');
    await until_waiting(s, [keys[0]], 'question 2');
    await tap(s, 'Stop');
    await tap(s, 'Stop-no');
    assert.equal(await s.evaluate(status_text), '', 'the game goes on');
    await tap(s, 'Stop');
    await tap(s, 'Stop-yes');
    await check_end(s, 'Stopped with the Stop key');
  });
});

test('accessibility', async (t) => {
  const axe = new Function(fs.readFileSync(path.join(build, 'npm/node_modules/axe-core/axe.min.js'), 'utf8'));
  const s = await open_page('fine', laptop);
  const seen = await s.evaluate(names);
  assert.equal(seen.log.role, 'log');
  assert.equal(seen.log['aria-label'], 'The quiz');
  assert.equal(seen.line.tag, 'TEXTAREA');
  assert.match(seen.line['aria-label'] || '', /answer/i, 'the field named as the answer');
  assert.equal(seen.line.autocapitalize, 'characters');
  assert.ok(seen.line.enterkeyhint, 'enterkeyhint');
  assert.equal(seen.line.rows, '1');
  assert.deepEqual([seen.touch.role, seen.touch['aria-label']], ['group', 'Answer keys']);
  assert.deepEqual(seen.keys, ['Stop', 'Stop-yes', 'Stop-no', ...touch_row]);
  assert.equal(seen.status.role, 'status');
  assert.equal(seen.lang, 'en');
  assert.match(seen.title, /qav/);
  await s.evaluate(axe);
  await t.test('axe-core at question 1', async () => {
    assert.deepEqual(await s.evaluate(axe_run), []);
  });
  await t.test('axe-core at the end', async () => {
    await paste(s, `${keys.join('\n')}\n\n`);
    await until_status(s, 'Finished: 30/30');
    assert.deepEqual(await s.evaluate(axe_run), []);
  });
});

// A page opened without its files: index.html alone, as when
// double-clicked inside the zip (which unpacks that one file), or a folder
// copied in part. It says to unpack the whole zip, naming what is missing.
test('a page missing files', async (t) => {
  const cases = [['index.html alone', page_files], ...page_files.map((file) => [`the site without ${file}`, [file]])];
  for (const [name, missing] of cases) {
    await t.test(name, async () => {
      const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-part-'));
      try {
        for (const file of site_files.filter((file) => !missing.includes(file))) {
          fs.copyFileSync(path.join(site, file), path.join(folder, file));
        }
        const s = await session('fine');
        await s.goto(`file://${folder}/index.html`);
        const status = await s.wait_for(() => {
          const text = document.getElementById('status')?.textContent.trim() || '';
          return text.startsWith('The quiz cannot start') && text;
        }, 'the page to say it cannot start', 10000);
        assert.match(status, /unpack the whole zip/i);
        if (missing.length === 1) assert.ok(status.includes(missing[0]), `names ${missing[0]}: ${status}`);
        assert.equal(await s.evaluate(() => document.getElementById('log').getClientRects().length), 0,
          'no question that cannot be answered');
        if (missing.length > 1) await shot(s, 'lone-index');
      } finally {
        fs.rmSync(folder, { recursive: true, force: true });
      }
    });
  }
});

// The offline copies' names, once there are `count`, among them one
// ending in each of `releases`.
function offline_copies(count, releases) {
  return caches.keys().then((all) => {
    const names = all.filter((name) => name.startsWith('qav'));
    return names.length === count && releases.every((release) => names.some((name) => name.endsWith(release))) &&
      names;
  });
}

function worker_active() {
  return navigator.serviceWorker.getRegistration().then((registration) =>
    registration !== undefined && registration.active !== null && registration.active.state === 'activated');
}

// The next release of the site in `folder`: a changed file, hence a service
// worker of its own, whose release is `name`.
function next_release(folder, name) {
  fs.appendFileSync(path.join(folder, 'qav_page.js'), `// the release ${name}\n`);
  const worker = path.join(folder, 'sw.js');
  const text = fs.readFileSync(worker, 'utf8');
  assert.match(text, /[0-9a-f]{16}/, 'the release named in sw.js');
  fs.writeFileSync(worker, text.replace(/[0-9a-f]{16}/, name));
}

// Two copies of the site under one origin, /qav/ and /qav-beta/ a release
// ahead, each keep an offline copy; a new release replaces the first's
// own; then with the server gone both load from their copies and play.
test('offline, two copies under one origin', async (t) => {
  const s = await session('fine');
  if (!s.can.offline) {
    t.skip(s.why.offline);
    return;
  }
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-site-'));
  let own = null;
  try {
    for (const copy of ['qav', 'qav-beta']) fs.cpSync(site, path.join(folder, copy), { recursive: true });
    own = await engines.serve(folder);
    const first = `${own.origin}/qav/index.html`;
    const beta = `${own.origin}/qav-beta/index.html`;
    await open_page('fine', laptop, first);
    await s.wait_for(worker_active, 'the service worker of /qav/', 20000);
    await s.wait_for(offline_copies, 'the first visit keeping one offline copy', 20000, 1, []);

    next_release(path.join(folder, 'qav-beta'), 'beta');
    await open_page('fine', laptop, beta);
    await s.wait_for(worker_active, 'the service worker of /qav-beta/', 20000);
    await s.wait_for(offline_copies, 'a copy beside it keeping its own', 20000, 2, [' beta']);

    next_release(path.join(folder, 'qav'), 'next');
    await open_page('fine', laptop, first);
    await s.wait_for(offline_copies, 'a new release replacing its own copy alone', 20000, 2, [' next', ' beta']);
    await own.close();
    own = null;

    await open_page('fine', laptop, first);
    assert.ok(await s.evaluate(() => fetch('qav_page.js').then((response) => response.text())
      .then((text) => text.includes('the release next'))), 'the new release\'s files');
    await s.evaluate(focus_line);
    await answer(s, keys[0]);
    await until_waiting(s, [keys[0]], 'question 2, offline');
    await shot(s, 'offline');
    await open_page('fine', laptop, beta);
  } finally {
    if (own) await own.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// Each line of the log's output: where its first and its later rows
// start, in characters from the log's text edge; whether the log hangs
// its wrapped lines.
function log_rows() {
  const log = document.getElementById('log');
  const style = getComputedStyle(log);
  const edge = log.getBoundingClientRect().left + parseFloat(style.paddingLeft);
  const probe = document.createElement('span');
  probe.style.font = style.font;
  probe.style.whiteSpace = 'pre';
  probe.style.position = 'absolute';
  probe.textContent = '0'.repeat(100);
  document.body.appendChild(probe);
  const character = probe.getBoundingClientRect().width / 100;
  probe.remove();
  const round = (value) => Math.round(value * 10) / 10;
  const lines = [];
  for (const node of log.childNodes) {
    if (node.nodeType !== Node.TEXT_NODE) continue;
    let start = 0;
    for (const line of node.data.split('\n')) {
      const at = line.search(/\S/);
      if (at >= 0) {
        const range = document.createRange();
        range.setStart(node, start + at);
        range.setEnd(node, start + line.length);
        const rows = new Map();
        for (const rect of range.getClientRects()) {
          if (rect.width === 0) continue;
          const top = Math.round(rect.top);
          rows.set(top, Math.min(rows.has(top) ? rows.get(top) : Infinity, rect.left));
        }
        const lefts = [...rows.entries()].sort((a, b) => a[0] - b[0]).map((row) => (row[1] - edge) / character);
        lines.push({ line, first: round(lefts[0] - at), rest: lefts.slice(1).map(round) });
      }
      start += line.length + 1;
    }
  }
  return { hanging: log.classList.contains('hanging'), lines };
}

// Every line of the log starts at its edge, after answers too (the log
// grown); a wrapped line goes on 7 characters in (after an answer's
// "    A: ") where the engine keeps that right, at its edge elsewhere: a
// style alone.
test('wrapped lines hang under their text', async () => {
  const s = await open_page('fine', small_phone);
  for (const key of keys.slice(0, 3)) await answer(s, key);
  await until_waiting(s, keys.slice(0, 3), 'question 4');
  const seen = await s.evaluate(log_rows);
  if (engine !== 'webkit') assert.ok(seen.hanging, 'hanging lines in this engine');
  const indent = seen.hanging ? 7 : 0;
  assert.ok(seen.lines.some((line) => line.rest.length > 0), 'a line wraps at 320 px');
  for (const line of seen.lines) {
    assert.ok(Math.abs(line.first) < 0.2 && line.rest.every((left) => Math.abs(left - indent) < 0.2),
      `at 0, then ${indent} characters in: ${JSON.stringify(line)}`);
  }
});

// A lower-case letter: the hint under the field before Enter; the program
// still gets the letter as typed, and grades it.
test('capitals asked for', async (t) => {
  for (const size of [small_phone, laptop]) {
    await t.test(`${size.width}x${size.height}`, async () => {
      const s = await open_page('fine', size);
      assert.match(await s.evaluate(() => document.getElementById('line').getAttribute('aria-label')),
        /capital letter \(A, B, C or D\)/);
      assert.equal((await s.evaluate(hint_state)).shown, false, 'no hint for an empty line');
      const letter = keys[0].toLowerCase();
      await s.type(letter);
      const seen = await s.wait_for(() => {
        const hint = document.getElementById('hint');
        return hint.getClientRects().length > 0 && hint.textContent;
      }, 'the hint', 3000);
      assert.match(seen, /capital/i);
      assert.ok((await s.evaluate(hint_state)).under, 'under the field');
      await shot(s, 'lower-case-hint');
      await s.press('Enter');
      await until_waiting(s, [letter], 'the question again, after the lower-case letter');
      assert.equal((await s.evaluate(hint_state)).shown, false, 'the hint gone with the line');
      assert.deepEqual((await s.evaluate(log_state)).typed, [`${letter}\n`], 'handed over as typed');
    });
  }
});

// A key pressed with the focus on nothing reaches the field.
test('typing with the focus nowhere', async () => {
  const s = await open_page('fine', phone);
  assert.ok(await s.evaluate(blur_all), 'the focus out of the field');
  await s.type(keys[0]);
  assert.equal((await s.evaluate(controls)).line.value, keys[0], 'typed into the field');
  await s.press('Enter');
  await until_waiting(s, [keys[0]], 'question 2');
});

// Three answers, a reload: the same three answers in the log and the game
// goes on from there; at its end nothing is kept.
test('a reload keeps the game', async () => {
  const s = await open_page('fine', phone);
  const address = await site_url();
  for (const key of keys.slice(0, 3)) await answer(s, key);
  await until_waiting(s, keys.slice(0, 3), 'question 4');
  await s.goto(address);
  await until_waiting(s, keys.slice(0, 3), 'question 4 after the reload');
  assert.deepEqual((await s.evaluate(log_state)).typed, keys.slice(0, 3).map((key) => `${key}\n`), 'the answers');
  assert.match(await s.evaluate(status_text), /restored/i);
  await shot(s, 'restored');
  await s.wait_for(() => document.getElementById('line')?.hidden === false, 'the answer field', 20000);
  await s.evaluate(focus_line);
  for (const key of keys.slice(3)) await answer(s, key);
  await until_status(s, 'Press Enter to finish');
  await s.press('Enter');
  await check_end(s, 'Finished: 30/30', full_marks_input);
  assert.equal(await s.evaluate(kept_game, false), false, 'nothing kept once the game ended');
  await s.goto(address);
  await until_stdout(s, first_screen, 'question 1 after the end and a reload');
});

// The browser's zoom on a laptop's window, as the page's size in CSS px
// (and, where the engine can, device pixels per CSS px): no sideways
// scroll, the text as large, and the game goes on.
test('zoom', async (t) => {
  for (const scale of [2, 4]) {
    await t.test(`${scale * 100} %`, async () => {
      const size = { width: laptop.width / scale, height: Math.round(laptop.height / scale), scale };
      const s = await open_page('fine', size);
      const seen = await s.evaluate(layout);
      const shown = JSON.stringify(seen);
      assert.ok(seen.page[0] <= seen.window[0] && !seen.log_sideways, `no sideways scroll: ${shown}`);
      assert.ok(seen.font >= 16, `text of 16 CSS px: ${shown}`);
      assert.deepEqual(await s.evaluate(broken_words), [], 'no word broken');
      await shot(s, 'question-1');
      await answer(s, keys[0]);
      await until_waiting(s, [keys[0]], 'question 2');
    });
  }
});

// A window narrowed with the quiz open (a phone turned, a window dragged
// narrower): the newest line and the field back in view, no sideways
// scroll; but a learner who scrolled up to read stays there.
test('narrowed with the quiz open', async (t) => {
  for (const scrolled_up of [false, true]) {
    await t.test(scrolled_up ? 'scrolled up' : 'at the newest line', async () => {
      const s = await open_page('fine', laptop);
      for (const key of keys.slice(0, 5)) await answer(s, key);
      await until_waiting(s, keys.slice(0, 5), 'question 6');
      await s.wait_for(log_scroll, 'the newest line in view', 2000, false, true);
      if (scrolled_up) await s.evaluate(log_scroll, true);
      await s.resize(small_phone.width, small_phone.height);
      s.size = small_phone;
      if (scrolled_up) {
        await s.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        assert.equal((await s.evaluate(log_scroll, false)).top, 0, 'still at the top');
        return;
      }
      await s.wait_for(log_scroll, 'the newest line in view after the resize', 3000, false, true);
      const seen = await s.evaluate(layout);
      const shown = JSON.stringify(seen);
      assert.ok(seen.page[0] <= seen.window[0] && !seen.log_sideways, `no sideways scroll: ${shown}`);
      assert.ok(seen.field[0] >= 0 && seen.field[1] <= seen.window[1], `the answer field in sight: ${shown}`);
      await shot(s, 'narrowed');
      await answer(s, keys[5]);
      await until_waiting(s, keys.slice(0, 6), 'question 7');
    });
  }
});

// The keys of the page's table are the rows of doc/web.md's key table.
test('the keys in the doc', async () => {
  const s = await open_page('fine', laptop);
  const table = await s.evaluate(() => window.qav.keys);
  const doc = fs.readFileSync(path.join(__dirname, '../../doc/web.md'), 'utf8');
  const rows = [...doc.matchAll(/^\| ([^|]+?) \|/gm)].map((row) => row[1]);
  for (const name of table) assert.ok(rows.includes(name), `doc/web.md's key table has a row "${name}": ${rows.join(', ')}`);
});
