// The page in a real browser: headless Chromium opens build/web/index.html
// from the file and over http, a learner types on its terminal, and the
// screen is read back from the terminal's buffer.
//   node browser_test.js BUILD-DIR GOLDEN-TRANSCRIPT
// Screenshots land in BUILD-DIR/screenshots/. QAV_MEMORY_CAP is the
// program's memory cap in bytes.
'use strict';
const fs = require('fs');
const path = require('path');
const { launch, serve, screen_lines, wait_for_line } = require('./chromium');

const [build, golden_file] = process.argv.slice(2);
const keys = ['A', 'D', 'C', 'B', 'B', 'D', 'C', 'A', 'B', 'C'];
const shots = path.join(build, 'screenshots');
const site_files = 'index.html qav.js qav_page.css qav_page.js xterm.css xterm.js';
const golden = fs.readFileSync(golden_file, 'latin1').split('\r\n').slice(0, -1);
let passed = 0;
let failed = 0;

function check(name, good, detail = '') {
  if (good) {
    passed++;
  } else {
    failed++;
    console.log(`FAIL: ${name}${detail ? `\n${detail}` : ''}`);
  }
}

// What a console shows of a full-marks run: the transcript, with each typed
// answer echoed on the line after its question's last option.
function full_marks_screen() {
  const screen = [];
  let answered = 0;
  for (const line of golden) {
    screen.push(line);
    if (line.startsWith('    D: ')) screen.push(keys[answered++]);
  }
  return screen;
}

function differences(want, got) {
  for (let i = 0; i < Math.max(want.length, got.length); i++) {
    if (want[i] !== got[i]) {
      return `line ${i + 1}: expected ${JSON.stringify(want[i])}, got ${JSON.stringify(got[i])}`;
    }
  }
  return '';
}

async function status_text(page) {
  return page.$eval('#status', (element) => element.textContent);
}

async function wait_for_status(page, text) {
  await page.waitForFunction(
    (wanted) => document.getElementById('status').textContent === wanted,
    { timeout: 20000, polling: 10 }, text).catch(() => {});
  return status_text(page);
}

async function open(browser, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  page.requested = requested;
  await page.goto(url);
  await wait_for_line(page, golden[8]);  // question 1, whole
  return page;
}

async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

// A learner's full-marks run, key by key, with one mistake corrected.
async function full_marks(page, where) {
  const on_terminal = await page.evaluate(() => ({
    reader: window.qav.terminal.options.screenReaderMode,
    tree: document.querySelector('#terminal .xterm-accessibility') !== null,
  }));
  check(`${where}: screen-reader mode`, on_terminal.reader && on_terminal.tree);
  await page.click('#terminal');  // the tap that focuses the terminal
  await page.keyboard.type('B');
  await press(page, 'Backspace');
  for (const key of keys) {
    await page.keyboard.type(key);
    await press(page, 'Enter');
  }
  await wait_for_line(page, 'Your score: 30/30');
  check(`${where}: the program waits for Enter after the score`,
        (await status_text(page)) === '');
  await press(page, 'Enter');
  const status = await wait_for_status(page, 'The quiz has ended: exit status 0.');
  check(`${where}: ended state`, status === 'The quiz has ended: exit status 0.', status);
  const want = full_marks_screen();
  const got = await screen_lines(page);
  check(`${where}: the screen shows the console's transcript`,
        differences(want, got) === '', differences(want, got));
  check(`${where}: the restart button is offered`,
        await page.$eval('#again', (button) => !button.hidden));
  await page.screenshot({ path: path.join(shots, `${where}-full-marks.png`), fullPage: true });
}

// "Start again" runs a new program on a clean screen, without a reload.
async function restart(page, where) {
  await page.evaluate(() => { window.not_reloaded = true; });
  await page.click('#again');
  await wait_for_line(page, golden[8]);
  const lines = await screen_lines(page);
  check(`${where}: restart shows the title and question 1 alone`,
        differences(golden.slice(0, 9), lines) === '', differences(golden.slice(0, 9), lines));
  await page.keyboard.type('A');
  await press(page, 'Enter');
  await wait_for_line(page, golden[14]);  // question 2, whole
  check(`${where}: the restarted program reads answers`, true);
  check(`${where}: restarted without a reload`,
        await page.evaluate(() => window.not_reloaded === true));
}

// Ctrl-C, then paste, Ctrl-Z, Ctrl-D and Ctrl-C again, each on a fresh
// start.
async function keys_of_a_console(page) {
  await page.click('#terminal');
  await press(page, 'c', 'Control');
  const stopped = await wait_for_status(page, 'The quiz was stopped with Ctrl-C.');
  check('Ctrl-C while the program waits', stopped === 'The quiz was stopped with Ctrl-C.', stopped);
  const runs = [
    {
      name: 'a pasted full-marks run',
      act: () => page.evaluate((text) => window.qav.terminal.paste(text), `${keys.join('\n')}\n\n`),
      score: 'Your score: 30/30', status: 'The quiz has ended: exit status 0.',
    },
    {
      name: 'Ctrl-Z after the first key',
      act: async () => { await page.keyboard.type('A'); await press(page, 'z', 'Control'); },
      score: 'Your score: 3/30', status: 'The quiz has ended: exit status 0.',
    },
    {
      name: 'Ctrl-D on an empty line',
      act: () => press(page, 'd', 'Control'),
      score: 'Your score: 0/30', status: 'The quiz has ended: exit status 0.',
    },
    {
      name: 'Ctrl-C',
      act: () => press(page, 'c', 'Control'),
      score: null, status: 'The quiz was stopped with Ctrl-C.',
    },
  ];
  for (const run of runs) {
    await page.click('#again');
    await wait_for_line(page, golden[8]);
    await page.click('#terminal');
    await run.act();
    const status = await wait_for_status(page, run.status);
    check(`${run.name}: ${run.status}`, status === run.status, status);
    const lines = await screen_lines(page);
    const score = lines.find((line) => line.startsWith('Your score'));
    check(`${run.name}: ${run.score}`, score === (run.score || undefined), score);
  }
}

// An answer longer than the memory cap: 203 and the report in red on the
// screen, the ended state, and a page that still works.
async function out_of_memory(page) {
  await page.click('#again');
  await wait_for_line(page, golden[8]);
  const size = Number(process.env.QAV_MEMORY_CAP) + 1024 * 1024;
  await page.evaluate((count) => window.qav.input(`${'x'.repeat(count)}\r\n`), size);
  const status = await wait_for_status(page, 'The quiz has ended: exit status 203.');
  check('a line past the memory cap: status 203', status === 'The quiz has ended: exit status 203.', status);
  const report = await page.evaluate(() => {
    const buffer = window.qav.terminal.buffer.active;
    for (let i = 0; i < buffer.length; i++) {
      const line = buffer.getLine(i);
      const text = line.translateToString(true);
      if (text.startsWith('Runtime error')) {
        const lines = [];
        for (let j = i; j < buffer.length; j++) lines.push(buffer.getLine(j).translateToString(true));
        // Standard error in red: palette colour 1.
        const cell = line.getCell(0);
        return { lines, red: cell.isFgPalette() && cell.getFgColor() === 1 };
      }
    }
    return null;
  });
  check('a line past the memory cap: a report on the screen', report !== null);
  if (report !== null) {
    check('the report: its first line', /^Runtime error 203 at \$[0-9A-F]{16}$/.test(report.lines[0]), report.lines[0]);
    check('the report: the routines that read the answer',
          report.lines.some((line) => /^ {2}\$[0-9A-F]{16} {2}run_quiz\(\)$/.test(line)), report.lines.join('\n'));
    check('the report: in red', report.red);
  }
  await page.screenshot({ path: path.join(shots, 'out-of-memory.png'), fullPage: true });
  await restart(page, 'after the memory ran out');
}

async function main() {
  fs.mkdirSync(shots, { recursive: true });
  const browser = await launch(build);
  const server = await serve(build);
  try {
    const places = [
      ['file', `file://${path.resolve(build, 'index.html')}`],
      ['http', server.url],
    ];
    for (const [where, url] of places) {
      const page = await open(browser, url);
      check(`${where}: the title`, (await page.title()).startsWith('qav'));
      // The page's own files and nothing else: the WebAssembly is inside
      // qav.js, so a page opened from a file works.
      const names = page.requested.map((url) => url.replace(/^.*\//, '')).sort();
      check(`${where}: what the page loads`, names.join(' ') === site_files,
            names.join(' '));
      await full_marks(page, where);
      await restart(page, where);
      if (where === 'http') {
        await keys_of_a_console(page);
        await out_of_memory(page);
      }
      check(`${where}: no error in the page`, page.errors.length === 0, page.errors.join('\n'));
      await page.close();
    }
  } finally {
    server.close();
    await browser.close();
  }
}

main().catch((error) => {
  failed++;
  console.log(`FAIL: ${error.stack}`);
}).finally(() => {
  console.log(`browser: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
});
