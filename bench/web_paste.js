// A pasted line's way through the page, in each engine: the time from the
// paste event to the frame after the program has read the whole line (it
// then writes its next line) or, past the memory cap, to the frame after
// the page says error 203. The line is pasted with its line end, through
// the clipboard and Ctrl-V where the engine lets a script fill the
// clipboard, otherwise as a paste event a script makes (WebKit), on a fresh
// page at question 1 each time. Prints, per engine and size, the median of
// RUNS pastes and their range, each beside its goal, and how the time
// grows from a size to twice it.
//   node bench/web_paste.js BUILD-DIR RUNS ENGINE...
'use strict';
const path = require('path');
const engines = require('../tests/web/engines');

const [build, runs = '3', ...names] = process.argv.slice(2);
const MiB = 1024 * 1024;
// Each size and its goal in ms; pairs of a size and twice it show the growth.
const sizes = [[1, 500], [2, null], [15, null], [30, 5000]];
const growth_goal = 2.2;

// Question 1, the field, and the page's script, which takes a paste event.
function ready() {
  const line = document.getElementById('line');
  return line !== null && !line.hidden && typeof window.qav === 'object' &&
    /\?/.test(document.getElementById('log').textContent);
}

// Runs in the page before the paste: notes when the paste event comes
// (before the page's own listener) and keeps, as window.pasted, the time
// from it to the frame after the end.
function watch() {
  const log = document.getElementById('log');
  const status = document.getElementById('status');
  window.pasted = null;
  // The program wrote after the echo's summary (it read the line), or the
  // page says it stopped.
  const read = () => {
    const last = log.lastChild;
    const after_echo = last !== null && last.nodeType === Node.TEXT_NODE && last.previousSibling !== null &&
      last.previousSibling.className === 'typed sr-only';
    return after_echo || /error/.test(status.textContent);
  };
  document.addEventListener('paste', () => {
    const start = performance.now();
    const until_read = () => {
      if (!read()) {
        setTimeout(until_read, 1);
        return;
      }
      requestAnimationFrame(() => setTimeout(() => {
        window.pasted = { ms: performance.now() - start, status: status.textContent };
      }, 0));
    };
    until_read();
  }, { capture: true, once: true });
  return true;
}

function paste_event(text) {
  const line = document.getElementById('line');
  line.focus();
  const data = new DataTransfer();
  data.setData('text/plain', text);
  line.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  return true;
}

async function paste_once(s, url, bytes) {
  await s.goto(url);
  await s.wait_for(ready, 'question 1 and the field', 30000);
  await s.evaluate(watch);
  const text = `${'x'.repeat(bytes)}\n`;
  if (s.can.clipboard) {
    await s.evaluate(() => document.getElementById('line').focus());
    await s.evaluate((clip) => navigator.clipboard.writeText(clip), text);
    await s.press('Control+v');
  } else {
    await s.evaluate(paste_event, text);
  }
  // Polled: a script that waits as long is cut off by WebDriver.
  const pasted = await s.wait_for(() => window.pasted, 'the end of the paste', 120000);
  // The page keeps the game for the tab: the next load must start afresh,
  // not replay this paste before its own.
  await s.evaluate(() => window.sessionStorage.clear());
  return pasted;
}

function median(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], low: sorted[0], high: sorted[sorted.length - 1] };
}

async function bench(name) {
  const s = await engines.open(name, build, { width: 1280, height: 800 });
  const server = await engines.serve(path.join(build, 'site'));
  try {
    const medians = {};
    for (const [mib, goal] of sizes) {
      const times = [];
      let status = '';
      for (let i = 0; i < Number(runs); i++) {
        const result = await paste_once(s, server.url, mib * MiB);
        times.push(result.ms);
        status = result.status;
      }
      const m = median(times);
      medians[mib] = m.median;
      const verdict = goal === null ? '' : ` (goal <= ${goal} ms: ${m.median <= goal ? 'met' : 'missed'})`;
      const end = status === '' ? 'read' : status;
      console.log(`${name}: ${mib} MiB ${m.median.toFixed(0)} ms${verdict}; range ${m.low.toFixed(0)}-${m.high.toFixed(0)} ms; ${end}`);
    }
    for (const [small, large] of [[1, 2], [15, 30]]) {
      const ratio = medians[large] / medians[small];
      console.log(`${name}: ${large} MiB / ${small} MiB = ${ratio.toFixed(2)} ` +
                  `(goal <= ${growth_goal}: ${ratio <= growth_goal ? 'met' : 'missed'})`);
    }
  } finally {
    await server.close();
    await s.close();
  }
}

async function main() {
  for (const name of names.length > 0 ? names : engines.names) await bench(name);
}

main();
