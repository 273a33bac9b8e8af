// The page at a phone's CPU (Chromium's 4x slowdown): from navigation, the
// first frame that shows question 1, the first frame with the answer field
// shown and focused, the time the page's script has started the program,
// and the main thread's tasks over 50 ms (long tasks) in the first
// SECONDS, by then long past the program's first read.
//   node bench/web_ready.js BUILD-DIR LOADS [SECONDS]
// Fresh loads from the file and over http (past any service worker), one
// first to warm up; prints per place the medians and ranges, and the
// long tasks seen, beside the goals: no task over 50 ms before the field
// is ready, the field within 1.5 times question 1's time.
'use strict';
const fs = require('fs');
const path = require('path');
const engines = require('../tests/web/engines');

const [build, loads = '9', seconds = '4'] = process.argv.slice(2);
const site = path.join(build, 'site');
const golden = fs.readFileSync(path.join(__dirname, '../tests/e2e/full_marks.txt'), 'latin1').split('\r\n');
const last_line = golden[8];  // question 1 is whole
const slowdown = Number(process.env.SLOW || 4);

// Runs in the page before anything of its own.
function watch(wanted) {
  window.ready_at = {};
  window.long_tasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.long_tasks.push([entry.startTime, entry.duration]);
  }).observe({ type: 'longtask', buffered: true });
  const frame_after = (what) => requestAnimationFrame(() => {
    window.ready_at[what] = performance.now();
  });
  const check = () => {
    if (!document.documentElement) return;
    if (window.ready_at.question === undefined && document.documentElement.textContent.includes(wanted)) {
      window.ready_at.question = null;
      frame_after('question');
    }
    const field = document.getElementById('line');
    if (window.ready_at.field === undefined && field && !field.hidden && document.activeElement === field) {
      window.ready_at.field = null;
      frame_after('field');
    }
    if (window.ready_at.script === undefined && typeof window.qav === 'object') {
      window.ready_at.script = performance.now();
    }
  };
  new MutationObserver(check).observe(document, { childList: true, subtree: true, characterData: true, attributes: true });
  document.addEventListener('focusin', check, true);
  const poll = () => {
    check();
    if (window.ready_at.script === undefined) setTimeout(poll, 5);
  };
  poll();
}

async function time_load(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => typeof window.ready_at.question === 'number' &&
    typeof window.ready_at.field === 'number' && window.ready_at.script !== undefined, { polling: 10, timeout: 60000 });
  await new Promise((resolve) => setTimeout(resolve, Number(seconds) * 1000));
  return page.evaluate(() => ({ ...window.ready_at, tasks: window.long_tasks }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], low: sorted[0], high: sorted[sorted.length - 1] };
}

function shown(m) {
  return `${m.median.toFixed(0)} ms (${m.low.toFixed(0)}-${m.high.toFixed(0)})`;
}

async function main() {
  const session = await engines.open('chromium', build, { width: 390, height: 844 });
  // The session's own tab: one opened beside it would be hidden, and draw
  // no frames.
  const page = session.native;
  await page.setBypassServiceWorker(true);
  await page.evaluateOnNewDocument(watch, last_line);
  const cdp = await page.createCDPSession();
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: slowdown });
  const server = await engines.serve(site);
  try {
    const places = [['file', `file://${path.resolve(site, 'index.html')}`], ['http', server.url]];
    for (const [where, url] of places) {
      const runs = [];
      for (let i = 0; i <= Number(loads); i++) {
        const run = await time_load(page, url);
        if (i > 0) runs.push(run);  // the first warms the browser up
      }
      const question = median(runs.map((run) => run.question));
      const field = median(runs.map((run) => run.field));
      const script = median(runs.map((run) => run.script));
      const ratio = field.median / question.median;
      const longest = Math.max(0, ...runs.flatMap((run) => run.tasks.map(([, duration]) => duration)));
      if (process.env.QAV_TASKS) for (const run of runs) console.log(JSON.stringify(run));
      // The goal is about the page's start: tasks begun before the field
      // was ready. The later ones (the program's own start, the first 4 s)
      // are counted beside them.
      const before_field = runs.filter((run) => run.tasks.some(([start]) => start < run.field)).length;
      const with_long = runs.filter((run) => run.tasks.length > 0).length;
      console.log(`${where}, ${slowdown}x CPU, ${loads} loads: question 1 ${shown(question)}, ` +
                  `the field ${shown(field)} (${ratio.toFixed(2)}x; goal <= 1.5: ${ratio <= 1.5 ? 'met' : 'missed'}), ` +
                  `the page's script run ${shown(script)}`);
      console.log(`  loads with a task over 50 ms before the field was ready: ${before_field} of ${runs.length} ` +
                  `(goal none: ${before_field === 0 ? 'met' : 'missed'}); in the first ${seconds} s: ` +
                  `${with_long} of ${runs.length}, the longest ${longest.toFixed(0)} ms`);
    }
  } finally {
    await server.close();
    await session.close();
  }
}

main();
