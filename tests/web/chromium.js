// Headless Chromium for the page's tests and benchmark: Debian's own
// browser, driven by the puppeteer-core that `npm ci` put in the build
// folder, with a profile of its own that is removed afterwards; and a
// static server for the site on the loopback address only.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const executable = process.env.QAV_CHROMIUM || '/usr/bin/chromium';

async function launch(build) {
  const puppeteer = require(path.resolve(build, 'npm/node_modules/puppeteer-core'));
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qav-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: executable,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu',
      '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', `--user-data-dir=${profile}`,
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
};

// Serves the files at the top of `folder` on 127.0.0.1; resolves to the
// server, whose `url` is the address of index.html.
function serve(folder) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x').pathname) || 'index.html';
    const file = path.join(folder, name);
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(bytes);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/index.html`;
      resolve(server);
    });
  });
}

// The terminal's lines as text, trailing empty lines left out.
function screen_lines(page) {
  return page.evaluate(() => {
    const buffer = window.qav.terminal.buffer.active;
    const lines = [];
    for (let i = 0; i < buffer.length; i++) {
      lines.push(buffer.getLine(i).translateToString(true));
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    return lines;
  });
}

// Waits until the screen holds a line equal to `text`.
function wait_for_line(page, text, timeout = 10000) {
  return page.waitForFunction((wanted) => {
    const buffer = window.qav && window.qav.terminal.buffer.active;
    if (!buffer) return false;
    for (let i = 0; i < buffer.length; i++) {
      if (buffer.getLine(i).translateToString(true) === wanted) return true;
    }
    return false;
  }, { timeout, polling: 5 }, text);
}

module.exports = { launch, serve, screen_lines, wait_for_line };
