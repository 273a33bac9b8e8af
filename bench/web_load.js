// Time from navigation to question 1 on screen, in headless Chromium,
// beside a floor: a static HTML page that holds the page's title and the
// quiz's first screen (its title and question 1) as text, the least any
// page that shows them can do.
//   node bench/web_load.js BUILD-DIR GOLDEN-TRANSCRIPT LOADS
// Page and floor are loaded in turn, LOADS fresh loads each after one to
// warm up, from the file and over http; both past any service worker, so
// that over http the page comes from the server as the floor does, not
// from its offline copy. Prints one line per place: the medians, their
// ratio beside the goal, and each one's range, in milliseconds.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const engines = require('../tests/web/engines');

const [build, golden_file, loads = '15'] = process.argv.slice(2);
const site = path.join(build, 'site');
const golden = fs.readFileSync(golden_file, 'latin1').split('\r\n');
const first_screen = golden.slice(0, 9);
const last_line = golden[8];  // question 1 is whole
const viewport = { width: 1280, height: 800 };
const goal = 1.1;

function escaped(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The floor: the same title and text, in a <pre>.
function floor_page(title) {
  return `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escaped(title)}</title><link rel="icon" href="data:,"></head>
<body><pre>${escaped(first_screen.join('\n'))}
</pre></body></html>
`;
}

// Runs in the page before anything of its own: notes the time (ms since
// the navigation started) of the first frame in which the document holds
// the question's last line, as the parser or the page's script put it in.
function watch(wanted) {
  const seen = () => {
    if (window.first_question !== undefined || !document.documentElement) return false;
    return document.documentElement.textContent.includes(wanted);
  };
  const observer = new MutationObserver(() => {
    if (!seen()) return;
    observer.disconnect();
    window.first_question = null;
    requestAnimationFrame(() => { window.first_question = performance.now(); });
  });
  observer.observe(document, { childList: true, subtree: true, characterData: true });
}

async function time_load(browser, url) {
  const page = await browser.newPage();
  await page.setBypassServiceWorker(true);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(watch, last_line);
  await page.goto(url);
  await page.waitForFunction(() => typeof window.first_question === 'number', { polling: 10 });
  const ms = await page.evaluate(() => window.first_question);
  await page.close();
  return ms;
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
    const title = /<title>([^<]*)<\/title>/.exec(fs.readFileSync(path.join(site, 'index.html'), 'utf8'));
    fs.writeFileSync(path.join(floor, 'index.html'), floor_page(title ? title[1] : 'qav'));
    const page_server = await engines.serve(site);
    const floor_server = await engines.serve(floor);
    servers.push(page_server, floor_server);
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
        page_times.push(await time_load(browser, page_url));
        floor_times.push(await time_load(browser, floor_url));
      }
      const page = median(page_times);
      const bare = median(floor_times);
      const ratio = page.median / bare.median;
      console.log(`${where}: page ${page.median.toFixed(0)} ms / floor ${bare.median.toFixed(0)} ms = ` +
                  `${ratio.toFixed(2)} (goal <= ${goal}: ${ratio <= goal ? 'met' : 'missed'}); ` +
                  `ranges ${page.low.toFixed(0)}-${page.high.toFixed(0)} and ${bare.low.toFixed(0)}-${bare.high.toFixed(0)} ms, ` +
                  `${loads} loads each, ${viewport.width}x${viewport.height}`);
    }
  } finally {
    for (const server of servers) await server.close();
    await session.close();
    fs.rmSync(floor, { recursive: true, force: true });
  }
}

main();
