// Lighthouse's audit of the site served over 127.0.0.1 with gzip, as a
// static host serves it, in Debian's Chromium, for a phone (Lighthouse's
// default: an emulated mid-range phone on a throttled network) and for a
// desktop: performance, accessibility, best practices and SEO, each beside
// its goal, with what cost any score its points: the median of RUNS audits
// each, and their range.
//   node bench/web_lighthouse.js BUILD-DIR [RUNS]
'use strict';
const child_process = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const engines = require('../tests/web/engines');

const [build, runs = '5'] = process.argv.slice(2);
const site = path.join(build, 'site');
const cli = path.resolve(build, 'npm/node_modules/lighthouse/cli/index.js');
const goals = { performance: 95, accessibility: 100, 'best-practices': 100, seo: 100 };
const chromium_flags = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// One audit: Lighthouse's report as an object.
function audit(url, form) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-lighthouse-'));
  const args = [
    cli, url, '--output=json', '--output-path=stdout', '--quiet',
    `--only-categories=${Object.keys(goals).join(',')}`,
    `--chrome-flags=${[...chromium_flags, `--user-data-dir=${profile}`].join(' ')}`,
  ];
  if (form === 'desktop') args.push('--preset=desktop');
  const env = { ...process.env, CHROME_PATH: process.env.QAV_CHROMIUM || '/usr/bin/chromium' };
  return new Promise((resolve, reject) => {
    child_process.execFile(process.execPath, args, { env, maxBuffer: 64 * 1024 * 1024 }, (error, stdout, stderr) => {
      fs.rmSync(profile, { recursive: true, force: true });
      if (error) {
        reject(new Error(`lighthouse ${form}: ${error.message}\n${stderr}`));
        return;
      }
      resolve(JSON.parse(stdout));
    });
  });
}

// The audits that cost a category its points, by name.
function losses(report, category) {
  return report.categories[category].auditRefs
    .filter((ref) => ref.weight > 0)
    .map((ref) => report.audits[ref.id])
    .filter((audit) => audit.score !== null && audit.score < 1)
    .map((audit) => `${audit.id}${audit.displayValue ? ` (${audit.displayValue})` : ''}`);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], low: sorted[0], high: sorted[sorted.length - 1] };
}

function spread(m, unit = '') {
  return m.low === m.high ? `${m.median}${unit}` : `${m.median}${unit} (${m.low}-${m.high}${unit})`;
}

async function main() {
  const server = await engines.serve(site, { gzip: true });
  try {
    for (const form of ['mobile', 'desktop']) {
      const reports = [];
      for (let i = 0; i < Number(runs); i++) reports.push(await audit(server.url, form));
      const figures = Object.entries(goals).map(([category, goal]) => {
        const scores = median(reports.map((report) => Math.round(report.categories[category].score * 100)));
        const lost = new Set(reports.flatMap((report) => losses(report, category).map((loss) => loss.split(' ')[0])));
        const why = lost.size > 0 ? `; lost on ${[...lost].join(', ')}` : '';
        return `${category} ${spread(scores)} (goal >= ${goal}: ${scores.median >= goal ? 'met' : 'missed'}${why})`;
      });
      const metrics = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time', 'speed-index']
        .map((id) => `${id} ${spread(median(reports.map((report) => Math.round(report.audits[id].numericValue))), ' ms')}`);
      console.log(`${form}, median of ${runs} (range): ${figures.join(', ')}`);
      console.log(`  ${metrics.join(', ')}`);
    }
  } finally {
    await server.close();
  }
}

main();
