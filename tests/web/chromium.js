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

// The file an address names under `folder`, normalized from the root so
// that it is never above it; a folder's own address is its index.html.
function file_for(folder, address) {
  let name;
  try {
    name = path.normalize(decodeURIComponent(new URL(address, 'http://x').pathname));
  } catch (error) {
    return null;
  }
  return path.join(folder, name.endsWith('/') ? `${name}index.html` : name);
}

// Serves the files of `folder` and of the folders in it on 127.0.0.1;
// resolves to the server, whose `url` is the address of the top index.html.
function serve(folder) {
  const server = http.createServer((request, response) => {
    const file = file_for(folder, request.url);
    const not_found = () => {
      response.writeHead(404);
      response.end();
    };
    if (file === null) {
      not_found();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        not_found();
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

// Runs in the page: the terminal's lines as the program wrote them, a line
// that the terminal wrapped at its width joined again, each of its rows but
// the last padded to the width.
function logical_lines() {
  const buffer = window.qav && window.qav.terminal.buffer.active;
  const lines = [];
  if (!buffer) return lines;
  const width = window.qav.terminal.cols;
  let rows = 0;
  for (let i = 0; i < buffer.length; i++) {
    const row = buffer.getLine(i);
    const text = row.translateToString(true);
    if (row.isWrapped && lines.length > 0) {
      lines[lines.length - 1] = lines[lines.length - 1].padEnd(width * rows) + text;
      rows++;
    } else {
      lines.push(text);
      rows = 1;
    }
  }
  return lines;
}

// The terminal's lines, trailing empty lines left out.
async function screen_lines(page) {
  const lines = await page.evaluate(logical_lines);
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// Waits until `test(lines, argument)`, run in the page on the terminal's
// lines, is true; resolves to false when it is not within `timeout` ms.
function wait_for_screen(page, test, argument, timeout = 10000) {
  return page.waitForFunction(`(${test})((${logical_lines})(), ${JSON.stringify(argument)})`,
    { timeout, polling: 5 }).then(() => true, () => false);
}

// Waits until the screen holds a line equal to `text`.
function wait_for_line(page, text, timeout = 10000) {
  return wait_for_screen(page, (lines, wanted) => lines.includes(wanted), text, timeout);
}

module.exports = { launch, serve, screen_lines, wait_for_screen, wait_for_line };
