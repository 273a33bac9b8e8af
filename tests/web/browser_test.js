// The page in a real browser: headless Chromium opens build/web/site/
// index.html from the file and over http, a learner plays on its terminal
// with the keyboard, the clipboard and the touch keys, and the screen is
// read back from the terminal's buffer.
//   node browser_test.js BUILD-DIR GOLDEN-TRANSCRIPT
// Screenshots land in BUILD-DIR/screenshots/. QAV_MEMORY_CAP is the
// program's memory cap in bytes.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { launch, serve, screen_lines, wait_for_screen, wait_for_line } = require('./chromium');

const [build, golden_file] = process.argv.slice(2);
const site = path.join(build, 'site');
const file_url = `file://${path.resolve(site, 'index.html')}`;
const keys = ['A', 'D', 'C', 'B', 'B', 'D', 'C', 'A', 'B', 'C'];
const shots = path.join(build, 'screenshots');
const page_files = ['index.html', 'qav.js', 'qav_page.css', 'qav_page.js', 'xterm.css', 'xterm.js'];
const golden = fs.readFileSync(golden_file, 'latin1').split('\r\n').slice(0, -1);
const question_1 = golden[8];   // its last option: question 1 is whole
const question_2 = golden[14];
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

// The status once it reads `text`, or what it reads when it does not
// within `timeout` ms.
async function wait_for_status(page, text, timeout = 20000) {
  await page.waitForFunction(
    (wanted) => document.getElementById('status').textContent.startsWith(wanted),
    { timeout, polling: 10 }, text).catch(() => {});
  return status_text(page);
}

async function wait_for_status_check(page, name, text) {
  const status = await wait_for_status(page, text);
  check(name, status === text, `status: ${JSON.stringify(status)}`);
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`) });
}

async function open(browser, url, viewport = { width: 1280, height: 632 }) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  page.requested = requested;
  await page.setViewport(viewport);
  await page.goto(url);
  page.ready = await wait_for_line(page, question_1);
  return page;
}

async function press(page, key, modifier) {
  if (modifier) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  if (modifier) await page.keyboard.up(modifier);
}

async function answer(page, key) {
  await page.keyboard.type(key);
  await press(page, 'Enter');
}

async function focus_in_terminal(page) {
  return page.evaluate(() => document.getElementById('terminal').contains(document.activeElement));
}

// The line the learner is typing on: the screen's last line that is not
// empty.
function last_line(lines) {
  return lines.filter((line) => line !== '').pop();
}

// Checks that the line the learner is typing on comes to read `text`.
async function typed_line_check(page, name, text) {
  const shown = await wait_for_screen(page, `(lines, text) => (${last_line})(lines) === text`, text);
  check(name, shown, `the line: ${JSON.stringify(last_line(await screen_lines(page)))}`);
}

// Waits until the program shows question 1 again and waits for its answer.
function asked_again(page) {
  return page.waitForFunction((text) => {
    const buffer = window.qav.terminal.buffer.active;
    const row = buffer.baseY + buffer.cursorY;
    return buffer.getLine(row - 1).translateToString(true) === text &&
      buffer.getLine(row).translateToString(true) === '';
  }, { timeout: 60000, polling: 50 }, question_1).then(() => true, () => false);
}

// The accessibility tree as Chromium gives it to a screen reader: each
// node's role, name and the text inside it.
async function accessible_nodes(page) {
  const tree = await page.accessibility.snapshot({ interestingOnly: false });
  const nodes = [];
  (function walk(node) {
    let text = node.role === 'StaticText' ? node.name : '';
    const entry = { role: node.role, name: node.name || '' };
    nodes.push(entry);
    for (const child of node.children || []) text += walk(child);
    entry.text = text;
    return text;
  })(tree);
  return nodes;
}

// WCAG 2.x A and AA rules of axe-core, on the page as it is now.
async function axe_violations(page) {
  await page.addScriptTag({ path: path.join(build, 'npm/node_modules/axe-core/axe.min.js') });
  const result = await page.evaluate(() => window.axe.run(document, {
    runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
  }));
  return result.violations.map((violation) =>
    `${violation.id}: ${violation.help} (${violation.nodes.map((node) => node.target).join(', ')})`);
}

// A learner's full-marks run, key by key, with one mistake corrected, the
// Enter at the score pressed twice; the score stays, and "Start again"
// waits for a deliberate press.
async function full_marks(page, where) {
  check(`${where}: the keyboard is in the terminal from the start`, await focus_in_terminal(page));
  const outline = await page.$eval('#terminal', (element) => {
    const style = getComputedStyle(element);
    return { style: style.outlineStyle, width: parseFloat(style.outlineWidth) };
  });
  check(`${where}: a focus ring around the terminal`, outline.style !== 'none' && outline.width >= 2,
        JSON.stringify(outline));
  await page.keyboard.type('B');
  await press(page, 'Backspace');
  for (const key of keys) await answer(page, key);
  check(`${where}: the score on the screen`, await wait_for_line(page, 'Your score: 30/30'));
  await wait_for_status_check(page, `${where}: the status at the last wait`, 'Press Enter to finish');
  await shot(page, `${where}-press-enter`);
  await press(page, 'Enter');
  await press(page, 'Enter');  // pressed twice, as learners do
  await wait_for_status_check(page, `${where}: the status at the end`, 'Finished: 30/30');
  await press(page, 'Enter');
  check(`${where}: "Start again" is offered, not focused`,
        await page.$eval('#again', (button) => getComputedStyle(button).visibility === 'visible' &&
                                                document.activeElement !== button));
  const want = full_marks_screen();
  const got = await screen_lines(page);
  check(`${where}: the score stays after Enter twice; the screen shows the console's transcript`,
        differences(want, got) === '', differences(want, got));
  check(`${where}: the status still has the score`, (await status_text(page)) === 'Finished: 30/30');
  const status = (await accessible_nodes(page)).find((node) => node.role === 'status');
  check(`${where}: the status region with the score, in the accessibility tree`,
        status !== undefined && status.text.includes('30/30'), JSON.stringify(status));
  await shot(page, `${where}-full-marks`);
}

// "Start again", reached with the keyboard alone, runs a new program on a
// clean screen without a reload.
async function restart(page, where) {
  await page.evaluate(() => { window.not_reloaded = true; });
  await page.click('#terminal');
  await press(page, 'Tab');
  check(`${where}: Tab from the terminal reaches "Start again"`,
        await page.evaluate(() => document.activeElement.id === 'again'));
  await press(page, 'Enter');
  check(`${where}: restart shows question 1`, await wait_for_line(page, question_1));
  const lines = await screen_lines(page);
  check(`${where}: restart shows the title and question 1 alone`,
        differences(golden.slice(0, 9), lines) === '', differences(golden.slice(0, 9), lines));
  await page.click('#terminal');
  await answer(page, 'A');
  check(`${where}: the restarted program reads answers`, await wait_for_line(page, question_2));
  check(`${where}: restarted without a reload`,
        await page.evaluate(() => window.not_reloaded === true));
}

// A fresh start: "Start again", then question 1 on screen and the keyboard
// in the terminal.
async function fresh(page, name) {
  await page.$eval('#again', (button) => button.click());
  await page.evaluate(() => window.qav.terminal.focus());
  return wait_for_line(page, question_1).then((shown) => check(`${name}: question 1 on a fresh start`, shown));
}

// The keys a browser user brings: Tab out and back, Ctrl-V from the
// clipboard, Ctrl-Z as the console's ^Z; each ends as a console's would.
async function browser_keys(page, origin) {
  await page.click('#terminal');
  await press(page, 'c', 'Control');
  await wait_for_status_check(page, 'Ctrl-C while the program waits', 'Stopped with Ctrl-C');

  await fresh(page, 'Tab');
  await page.keyboard.type('B');
  await press(page, 'Tab');
  check('Tab: the focus leaves the terminal', !(await focus_in_terminal(page)));
  await press(page, 'Tab', 'Shift');
  check('Shift-Tab: back in the terminal', await focus_in_terminal(page));
  await press(page, 'Backspace');
  await page.keyboard.type('A');
  await typed_line_check(page, 'Tab and Backspace: the screen shows the line the program gets', 'A');
  await press(page, 'Enter');
  check('Tab and Backspace: the program got A (question 2)', await wait_for_line(page, question_2));

  await fresh(page, 'Ctrl-V');
  await page.browserContext().overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await page.evaluate(() => navigator.clipboard.writeText('A'));
  await press(page, 'v', 'Control');
  await typed_line_check(page, 'Ctrl-V: the clipboard on the line', 'A');
  await press(page, 'Enter');
  check('Ctrl-V: the program got the clipboard (question 2)', await wait_for_line(page, question_2));

  await fresh(page, 'Ctrl-Z');
  await page.keyboard.type('A');
  await press(page, 'z', 'Control');
  await typed_line_check(page, 'Ctrl-Z: shown as ^Z', 'A^Z');
  // Handed over, the line would set the program going at once: a second
  // with nothing new on the screen or in the status is long enough.
  const went_on = await wait_for_screen(page, `(lines) => (${last_line})(lines) !== 'A^Z' ||
    document.getElementById('status').textContent !== ''`, null, 1000);
  check('Ctrl-Z: nothing handed over before Enter', !went_on, (await screen_lines(page)).slice(-3).join('\n'));
  await press(page, 'Backspace');
  await typed_line_check(page, 'Ctrl-Z, Backspace: ^Z taken back', 'A');
  await press(page, 'Enter');
  check('Ctrl-Z, Backspace, Enter: the answer counts (question 2)', await wait_for_line(page, question_2));
  await press(page, 'z', 'Control');
  await press(page, 'Enter');
  check('Ctrl-Z, Enter: the end of input', await wait_for_line(page, 'Your score: 3/30'));
  await wait_for_status_check(page, 'Ctrl-Z, Enter: the status', 'Finished: 3/30');

  await fresh(page, 'Ctrl-D');
  await press(page, 'd', 'Control');
  check('Ctrl-D on an empty line: the end of input', await wait_for_line(page, 'Your score: 0/30'));
  await wait_for_status_check(page, 'Ctrl-D on an empty line: the status', 'Finished: 0/30');

  await fresh(page, 'a pasted run');
  await page.evaluate((text) => window.qav.terminal.paste(text), `${keys.join('\n')}\n\n`);
  await wait_for_status_check(page, 'a pasted full-marks run', 'Finished: 30/30');
}

// A paste of 1 MiB from the clipboard: on the line, one wrong answer, and
// the line editor and the screen-reader rows go on.
async function big_paste(page) {
  await fresh(page, 'a 1 MiB paste');
  await page.evaluate(() => navigator.clipboard.writeText('x'.repeat(1024 * 1024)));
  await press(page, 'v', 'Control');
  check('a 1 MiB paste: on the line', await page.waitForFunction(() => {
    const buffer = window.qav.terminal.buffer.active;
    return buffer.getLine(buffer.baseY + buffer.cursorY).translateToString(true).endsWith('xxxxxxxx');
  }, { timeout: 60000, polling: 50 }).then(() => true, () => false));
  await press(page, 'Backspace');
  await press(page, 'Enter');
  check('a 1 MiB paste: a wrong answer, question 1 again', await asked_again(page));
  check('a 1 MiB paste: the screen-reader rows back', await page.evaluate(() =>
    window.qav.terminal.options.screenReaderMode && document.querySelector('#terminal .xterm-accessibility') !== null));
  await answer(page, 'A');
  check('a 1 MiB paste: the next answer counts (question 2)', await wait_for_line(page, question_2, 60000));
  await shot(page, 'big-paste');
}

// An answer longer than the memory cap: 203 and the report in red on the
// screen, the status in words, and a page that still works.
async function out_of_memory(page) {
  await fresh(page, 'a line past the memory cap');
  const size = Number(process.env.QAV_MEMORY_CAP) + 1024 * 1024;
  await page.evaluate((count) => window.qav.input(`${'x'.repeat(count)}\r\n`), size);
  await wait_for_status_check(page, 'a line past the memory cap: the status',
                              'Stopped: the answer was too long for memory (error 203)');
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
  await shot(page, 'out-of-memory');
  await restart(page, 'after the memory ran out');
}

// The page the size of the window: no page scroll while the quiz goes on
// (up to question 10, the typed line in sight), no sideways scroll, the
// quiz text at 14 CSS px or more, fewer columns on a phone.
async function layout(browser) {
  const screens = [
    { name: 'laptop', width: 1280, height: 632, columns: [80, Infinity] },
    { name: 'small laptop', width: 1366, height: 657, columns: [80, Infinity] },
    { name: 'full HD', width: 1920, height: 1080, columns: [80, Infinity] },
    { name: 'phone', width: 390, height: 844, columns: [20, 79] },
    { name: 'small phone', width: 320, height: 568, columns: [15, 79] },
  ];
  for (const screen of screens) {
    const page = await open(browser, file_url, { width: screen.width, height: screen.height });
    for (const key of keys.slice(0, 9)) await answer(page, key);
    await page.keyboard.type('C');
    check(`${screen.name}: question 10 on screen`, await wait_for_line(page, golden[golden.length - 3]));
    const seen = await page.evaluate(() => {
      const terminal = window.qav.terminal;
      const rows = document.querySelector('#terminal .xterm-rows');
      const cursor = rows.children[terminal.buffer.active.cursorY].getBoundingClientRect();
      return {
        page: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
        window: [window.innerWidth, window.innerHeight],
        heading: document.querySelector('h1').getBoundingClientRect().top,
        cursor: [cursor.top, cursor.bottom],
        font: parseFloat(getComputedStyle(rows).fontSize),
        columns: terminal.cols,
      };
    });
    const detail = JSON.stringify(seen);
    check(`${screen.name}: no page scroll`, seen.page[0] <= seen.window[0] && seen.page[1] <= seen.window[1], detail);
    check(`${screen.name}: the heading and the typed line in sight`,
          seen.heading >= 0 && seen.cursor[0] >= 0 && seen.cursor[1] <= seen.window[1], detail);
    check(`${screen.name}: quiz text of 14 CSS px or more`, seen.font >= 14, detail);
    check(`${screen.name}: ${screen.columns.join(' to ')} columns`,
          seen.columns >= screen.columns[0] && seen.columns <= screen.columns[1], detail);
    await shot(page, `layout-${screen.width}x${screen.height}`);
    if (screen.name === 'phone') {
      const violations = await axe_violations(page);
      check('phone: no WCAG A/AA violation (axe-core)', violations.length === 0, violations.join('\n'));
    }
    await page.close();
  }
}

// A window made smaller with the quiz open (a phone turned, a window
// dragged narrower): the terminal is fitted to it again.
async function resized(browser) {
  const page = await open(browser, file_url);
  await page.setViewport({ width: 390, height: 632 });
  const fitted = await page.waitForFunction(() => {
    const cells = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    const space = document.getElementById('terminal').getBoundingClientRect();
    return window.qav.terminal.cols <= 79 && cells.right <= space.right && cells.bottom <= space.bottom;
  }, { timeout: 5000, polling: 50 }).then(() => true, () => false);
  check('a window made narrower: the terminal fitted to it again', fitted,
        `${await page.evaluate(() => window.qav.terminal.cols)} columns`);
  await page.close();
}

// Browser zoom, as device pixels per CSS pixel on a 1366x768 window: the
// quiz text grows with it, and at 400 % the page does not scroll sideways.
async function zoom(browser) {
  let last = 0;
  for (const factor of [1, 1.5, 2, 3, 4]) {
    const page = await open(browser, file_url, {
      width: Math.round(1366 / factor), height: Math.round(768 / factor), deviceScaleFactor: factor,
    });
    const seen = await page.evaluate(() => ({
      font: parseFloat(getComputedStyle(document.querySelector('#terminal .xterm-rows')).fontSize),
      wide: document.documentElement.scrollWidth > window.innerWidth,
    }));
    const device = seen.font * factor;
    check(`zoom ${factor * 100} %: the quiz text larger (${device} device px)`, device > last, `before: ${last}`);
    check(`zoom ${factor * 100} %: no sideways scroll`, !seen.wide);
    last = device;
    await shot(page, `zoom-${factor * 100}`);
    await page.close();
  }
}

// On a touch screen: a row of keys that play a whole game without the
// on-screen keyboard.
async function touch(browser) {
  const page = await open(browser, file_url, { width: 390, height: 844, hasTouch: true, isMobile: true });
  const tap = async (key) => page.tap(`#touch button[data-key="${key}"]`);
  const row = await page.evaluate(() => {
    const keys = [...document.querySelectorAll('#touch button')].map((button) => button.dataset.key);
    const box = document.getElementById('touch')?.getBoundingClientRect();
    return { keys: keys.join(' '), shown: box?.height >= 44, bottom: box?.bottom, window: window.innerHeight };
  });
  check('touch: a row of large keys in sight', row.keys === 'A B C D Backspace Enter' && row.shown &&
        row.bottom <= row.window, JSON.stringify(row));
  if (row.keys === '') {
    await page.close();
    return;
  }
  await tap('B');
  await tap('Backspace');
  for (const key of keys) {
    await tap(key);
    await tap('Enter');
  }
  check('touch: the score', await wait_for_line(page, 'Your score: 30/30'));
  await tap('Enter');
  await wait_for_status_check(page, 'touch: a whole game with the keys alone', 'Finished: 30/30');
  const want = full_marks_screen();
  const got = await screen_lines(page);
  check('touch: the screen shows the console\'s transcript', differences(want, got) === '', differences(want, got));
  check('touch: no page scroll', await page.evaluate(() =>
    document.documentElement.scrollHeight <= window.innerHeight && document.documentElement.scrollWidth <= window.innerWidth));
  await shot(page, 'touch-keys');
  await page.close();
}

// The offline caches' names.
function offline_copies(page) {
  return page.evaluate(() => Promise.race([
    navigator.serviceWorker.ready.then(() => caches.keys()),
    new Promise((resolve, reject) => setTimeout(() => reject(new Error('no service worker ready')), 20000)),
  ]).then((names) => names.filter((name) => name.startsWith('qav')))).catch((error) => [error.message]);
}

// Waits until the offline caches' names pass `test`.
function offline_copies_until(page, test) {
  return page.waitForFunction(`caches.keys().then((names) =>
    (${test})(names.filter((name) => name.startsWith('qav'))))`,
  { timeout: 20000, polling: 100 }).then(() => true, () => false);
}

// Waits until the page's service worker is active, the older caches it
// deletes gone.
function worker_activated(page) {
  return page.waitForFunction(() => navigator.serviceWorker.getRegistration().then((registration) =>
    registration !== undefined && registration.active !== null && registration.active.state === 'activated'),
  { timeout: 20000, polling: 100 }).then(() => true, () => false);
}

// The next release of the site in `folder`: a changed file, hence a service
// worker of its own, whose release is `name`.
function next_release(folder, name) {
  fs.appendFileSync(path.join(folder, 'qav_page.css'), `/* the release ${name} */\n`);
  const worker = path.join(folder, 'sw.js');
  fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(/[0-9a-f]{16}/, name));
}

// Opens `url` with the network off; resolves to the page once it shows
// question 1 (`page.ready`).
async function open_offline(browser, url) {
  const page = await browser.newPage();
  await page.setOfflineMode(true);
  await page.goto(url).catch(() => {});
  page.ready = await wait_for_line(page, question_1);
  return page;
}

// Over http: the page can be installed; two copies of the site under one
// origin, /qav/ and /qav-beta/ a release ahead, each keep an offline copy; a
// new release replaces the first's own; then with the server gone and the
// network off, both load from their offline copies and play.
async function offline(browser) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-site-'));
  let server = null;
  try {
    for (const copy of ['qav', 'qav-beta']) fs.cpSync(site, path.join(folder, copy), { recursive: true });
    server = await serve(folder);
    const first_url = new URL('qav/index.html', server.url).href;
    const beta_url = new URL('qav-beta/index.html', server.url).href;
    const page = await open(browser, first_url);
    const first = await offline_copies(page);
    check('offline: the first visit keeps one offline copy', first.length === 1, first.join(' '));
    // What Chromium asks of a page before it offers to install it.
    const client = await page.createCDPSession();
    const manifest = await client.send('Page.getAppManifest');
    const { installabilityErrors: errors } = await client.send('Page.getInstallabilityErrors');
    check('installable: a manifest, and nothing Chromium misses',
          manifest.url.endsWith('/manifest.webmanifest') && manifest.errors.length === 0 && errors.length === 0,
          JSON.stringify({ manifest: manifest.url, errors: [...manifest.errors, ...errors] }));

    next_release(path.join(folder, 'qav-beta'), 'beta');
    const beta = await open(browser, beta_url);
    const beside = await worker_activated(beta) ? await offline_copies(beta) : ['no service worker activated'];
    check('offline: a copy of the site beside it keeps its own',
          beside.length === 2 && beside.some((name) => name.endsWith('beta')), beside.join(' '));
    await beta.close();

    next_release(path.join(folder, 'qav'), 'next');
    await page.reload();
    check('offline: a new release replaces its own offline copy alone', await offline_copies_until(page, (names) =>
      names.length === 2 && names.some((name) => name.endsWith('next')) && names.some((name) => name.endsWith('beta'))),
    (await offline_copies(page)).join(' '));
    await page.close();
    server.close();
    server = null;

    const again = await open_offline(browser, first_url);
    check('offline: question 1 with the network off', again.ready);
    check('offline: the new release\'s files', await again.evaluate(() => fetch('qav_page.css')
      .then((response) => response.text()).then((text) => text.includes('the release next'))).catch(() => false));
    await again.evaluate(() => window.qav && window.qav.terminal.focus()).catch(() => {});
    await answer(again, 'A');
    check('offline: the quiz plays (question 2)', await wait_for_line(again, question_2));
    await shot(again, 'offline');
    await again.close();
    const beta_again = await open_offline(browser, beta_url);
    check('offline: the copy beside it, question 1 with the network off', beta_again.ready);
    await beta_again.close();
  } finally {
    if (server !== null) server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The page opened without some of its files: index.html alone, as when
// double-clicked inside the zip (which unpacks that one file), or a folder
// copied in part. Within a few seconds it says to unpack the whole zip, and
// a touch screen shows no keys that could not answer.
async function missing_files(browser) {
  const others = page_files.filter((name) => name !== 'index.html');
  const cases = [['index.html alone', others, 'lone-index'],
    ...others.map((name) => [`the site without ${name}`, [name], `without-${name}`])];
  for (const [name, missing, screenshot] of cases) {
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-part-'));
    try {
      for (const file of page_files.filter((file) => !missing.includes(file))) {
        fs.copyFileSync(path.join(site, file), path.join(folder, file));
      }
      const page = await browser.newPage();
      await page.setViewport({ width: 390, height: 844, hasTouch: true, isMobile: true });
      await page.goto(`file://${folder}/index.html`);
      const status = await wait_for_status(page, 'The quiz cannot start', 5000);
      check(`${name}: says to unpack the whole zip`, /unpack the whole zip/i.test(status), status);
      const keys = await page.evaluate(() => document.getElementById('touch').getBoundingClientRect().height);
      check(`${name}: no touch keys`, keys === 0, `${keys} px high`);
      if (name === cases[0][0] || missing.includes('qav.js')) await shot(page, screenshot);
      await page.close();
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  }
}

// Each place the page is opened from: a whole game, the restart, the
// accessibility tree and axe-core; over http the browser's keys and the
// faults too.
async function play_from(browser, where, url) {
  const page = await open(browser, url);
  check(`${where}: question 1 on screen`, page.ready);
  check(`${where}: the title`, (await page.title()).startsWith('qav'));
  // The page's own files: the WebAssembly is inside qav.js, so a page
  // opened from a file works; over http it may fetch its manifest and icon.
  const names = [...new Set(page.requested.map((url) => url.replace(/^.*\//, '')))].sort();
  const allowed = where === 'file' ? page_files : [...page_files, 'manifest.webmanifest', 'icon.svg'];
  check(`${where}: what the page loads`,
        page_files.every((name) => names.includes(name)) && names.every((name) => allowed.includes(name)),
        names.join(' '));
  const nodes = await accessible_nodes(page);
  check(`${where}: the terminal's name in the accessibility tree`,
        nodes.some((node) => node.role === 'region' && node.name === 'The quiz'),
        JSON.stringify(nodes.filter((node) => node.name)));
  check(`${where}: question 1 in the screen-reader rows`, await page.waitForFunction(
    (text) => document.querySelector('#terminal .xterm-accessibility').textContent.includes(text),
    { timeout: 10000 }, question_1.trim()).then(() => true, () => false));
  const first = await axe_violations(page);
  check(`${where}: no WCAG A/AA violation at question 1 (axe-core)`, first.length === 0, first.join('\n'));
  await full_marks(page, where);
  const end = await axe_violations(page);
  check(`${where}: no WCAG A/AA violation at the end (axe-core)`, end.length === 0, end.join('\n'));
  await restart(page, where);
  if (where === 'http') {
    await browser_keys(page, new URL(url).origin);
    await big_paste(page);
    await out_of_memory(page);
  }
  check(`${where}: no error in the page`, page.errors.length === 0, page.errors.join('\n'));
  await page.close();
}

async function main() {
  fs.mkdirSync(shots, { recursive: true });
  const browser = await launch(build);
  const server = await serve(site);
  try {
    await play_from(browser, 'file', file_url);
    await play_from(browser, 'http', server.url);
    await layout(browser);
    await resized(browser);
    await zoom(browser);
    await touch(browser);
    await missing_files(browser);
    await offline(browser);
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
