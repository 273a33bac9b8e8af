// Time from navigation to the first question on screen, in headless
// Chromium, beside a floor: a page with xterm.js alone that writes the same
// bytes (the title and question 1) in the same font, at the same size.
//   node bench/web_load.js BUILD-DIR GOLDEN-TRANSCRIPT LOADS
// Page and floor are loaded in turn, LOADS fresh loads each after one to
// warm up, from the file and over http; both past any service worker, so
// that over http the page comes from the server as the floor does, not
// from its offline copy. Prints one line per place: the medians, their
// ratio and each one's range, in milliseconds.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const engines = require('../tests/web/engines');

const [build, golden_file, loads = '9'] = process.argv.slice(2);
const site = path.join(build, 'site');
const golden = fs.readFileSync(golden_file, 'latin1').split('\r\n');
const first_question = golden.slice(0, 9).map((line) => `${line}\r\n`).join('');
const last_line = golden[8];  // question 1 is whole
const viewport = { width: 1280, height: 632 };

// The floor: what any page that shows the quiz in xterm.js must do.
function floor_page(cols, rows) {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>floor</title>
<link rel="icon" href="data:,"><link rel="stylesheet" href="xterm.css"></head>
<body style="margin:0;background:#1e1e1e"><div id="terminal"></div>
<script src="xterm.js"></script>
<script>
const terminal = new Terminal({ cols: ${cols}, rows: ${rows}, scrollback: 5000, screenReaderMode: true,
  fontFamily: 'DejaVu Sans Mono, Menlo, Consolas, monospace', fontSize: 16 });
terminal.open(document.getElementById('terminal'));
window.qav = { terminal };
terminal.write(${JSON.stringify(first_question)});
</script></body></html>
`;
}

// Runs in the page before its own scripts: notes when the terminal first
// draws its rows with the question's last line on them (ms since the
// navigation started). Both pages hand their terminal over as window.qav.
function watch(wanted) {
  let qav;
  Object.defineProperty(window, 'qav', {
    get: () => qav,
    set: (value) => {
      qav = value;
      const terminal = value.terminal;
      const drawn = terminal.onRender(() => {
        const buffer = terminal.buffer.active;
        for (let i = 0; i < buffer.length; i++) {
          if (buffer.getLine(i).translateToString(true) === wanted) {
            window.first_question = performance.now();
            drawn.dispose();
            return;
          }
        }
      });
    },
  });
}

async function time_load(browser, url) {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watch, last_line);
  await page.goto(url);
  await page.waitForFunction(() => window.first_question !== undefined, { polling: 10 });
  const result = await page.evaluate(() => ({
    ms: window.first_question, cols: window.qav.terminal.cols, rows: window.qav.terminal.rows,
  }));
  await page.close();
  return result;
}

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], low: sorted[0], high: sorted[sorted.length - 1] };
}

async function main() {
  const session = await engines.open('chromium', build, viewport);
  const browser = session.native.browser();
  const floor = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-floor-'));
  const servers = [];
  try {
    for (const file of ['xterm.js', 'xterm.css']) fs.copyFileSync(path.join(site, file), path.join(floor, file));
    const page_server = await engines.serve(site);
    const floor_server = await engines.serve(floor);
    servers.push(page_server, floor_server);
    // The floor's terminal the size of the page's in this window.
    const { cols, rows } = await time_load(browser, page_server.url);
    fs.writeFileSync(path.join(floor, 'index.html'), floor_page(cols, rows));
    const places = [
      ['file', `file://${path.resolve(site, 'index.html')}`, `file://${path.resolve(floor, 'index.html')}`],
      ['http', page_server.url, floor_server.url],
    ];
    for (const [where, page_url, floor_url] of places) {
      await time_load(browser, page_url);  // a first load warms the browser up
      await time_load(browser, floor_url);
      const page_times = [];
      const floor_times = [];
      for (let i = 0; i < Number(loads); i++) {
        page_times.push((await time_load(browser, page_url)).ms);
        floor_times.push((await time_load(browser, floor_url)).ms);
      }
      const page = median(page_times);
      const bare = median(floor_times);
      console.log(`${where}: page ${page.median.toFixed(0)} ms (${page.low.toFixed(0)} to ${page.high.toFixed(0)}), ` +
                  `floor ${bare.median.toFixed(0)} ms (${bare.low.toFixed(0)} to ${bare.high.toFixed(0)}), ` +
                  `${(page.median / bare.median).toFixed(2)}x the floor (goal <= 1.3x), ${cols}x${rows}, ${loads} loads each`);
    }
  } finally {
    for (const server of servers) await server.close();
    await session.close();
    fs.rmSync(floor, { recursive: true, force: true });
  }
}

main();
