// Time from navigation to the first question on screen, in headless
// Chromium: node bench/web_load.js BUILD-DIR LOADS. Prints one line per
// place the page is opened from (file, http): the median and the range of
// LOADS fresh loads, in milliseconds.
'use strict';
const path = require('path');
const { launch, serve } = require('../tests/web/chromium');

const [build, loads = '9'] = process.argv.slice(2);
const last_line = '    D: random(10)+3';  // question 1 is whole

// Runs in the page before its own scripts: notes when the terminal first
// draws its rows with the question's last line on them (ms since the
// navigation started). The page hands its terminal over as window.qav.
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
  await page.evaluateOnNewDocument(watch, last_line);
  await page.goto(url);
  await page.waitForFunction(() => window.first_question !== undefined, { polling: 10 });
  const ms = await page.evaluate(() => window.first_question);
  await page.close();
  return ms;
}

async function main() {
  const browser = await launch(build);
  const server = await serve(build);
  try {
    const places = [['file', `file://${path.resolve(build, 'index.html')}`], ['http', server.url]];
    for (const [where, url] of places) {
      await time_load(browser, url);  // a first load warms the browser up
      const times = [];
      for (let i = 0; i < Number(loads); i++) times.push(await time_load(browser, url));
      times.sort((a, b) => a - b);
      const median = times[Math.floor(times.length / 2)];
      console.log(`${where}: median ${median.toFixed(0)} ms (${times[0].toFixed(0)} to ${times[times.length - 1].toFixed(0)} ms, ${times.length} loads)`);
    }
  } finally {
    server.close();
    await browser.close();
  }
}

main();
