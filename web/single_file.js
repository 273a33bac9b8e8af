// Writes the program as the page loads it, one script:
//   node single_file.js qav.js qav.wasm OUTPUT
// emscripten's JavaScript, then its WebAssembly in base64, handed to the
// factory as the module's bytes at every start. So the page fetches
// nothing (a page opened from a file may not), not even a data URL, and
// the browser compiles the bytes off the main thread, where emscripten's
// own single file would fetch its data URL or compile at once on the
// main thread, a task of some 150 ms, four times that on a phone.
'use strict';
const fs = require('fs');

const [script, wasm, output] = process.argv.slice(2);
const program = fs.readFileSync(script, 'utf8');
const base64 = fs.readFileSync(wasm).toString('base64');

fs.writeFileSync(output, `${program}
// The program's WebAssembly, decoded once, at the first start.
qav_program = (function (factory, base64) {
  var bytes = null;
  function decoded() {
    var text = atob(base64);
    var array = new Uint8Array(text.length);
    for (var i = 0; i < text.length; i++) array[i] = text.charCodeAt(i);
    return array;
  }
  return function (options) {
    bytes = bytes || decoded();
    return factory(Object.assign({ wasmBinary: bytes }, options));
  };
})(qav_program, '${base64}');
if (typeof module === 'object' && module.exports) module.exports = qav_program;
`);
