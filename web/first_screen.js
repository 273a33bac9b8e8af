// Writes the page with the program's first screen already in its log:
//   node first_screen.js qav.js index.html OUTPUT
// The program runs here, under node, up to its first read: what it wrote
// to standard output by then (its title and question 1) goes into the
// page's log as text, so that a browser shows it as soon as it has the
// page, before the program itself is loaded. The page's script checks the
// program's own writes against it as they come.
'use strict';
const fs = require('fs');
const path = require('path');

const [program, template, output] = process.argv.slice(2);
const marker = '@QAV_FIRST_SCREEN@';
const written = [];

function escaped(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// The log's text: the CR of each CR LF dropped, as the page shows it.
function finish() {
  const text = Buffer.concat(written).toString('utf8').replace(/\r\n/g, '\n');
  const page = fs.readFileSync(template, 'utf8');
  if (!page.includes(marker)) throw new Error(`${template}: no ${marker} in it`);
  // A function, so that a $ in the text is the text's own.
  fs.writeFileSync(output, page.replace(marker, () => escaped(text)));
  process.exit(0);
}

require(path.resolve(program))({
  host: {
    read: () => finish(),
    write: (handle, bytes) => {
      if (handle === 1) written.push(Buffer.from(bytes));
      return true;
    },
    exit: (status) => {
      if (status !== 0) throw new Error(`the program ended with ${status} before its first read`);
      finish();
    },
  },
});
