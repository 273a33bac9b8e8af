// Runs the quiz built for the page under node, on this process's standard
// input, output and error, so that the end-to-end tests can drive it as
// they drive the native program: node run_node.js build/web/qav.js
// With QAV_READ_SIZE=N, a read brings N bytes at most, so that a line end
// falls on every seam between reads, as it may when a page hands over
// pasted lines.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const invalid_handle = 6;
// How long a handle that says "not now" (EAGAIN) is left before another try.
const pause_ms = 10;
const buffer = Buffer.alloc(64 * 1024);
const most = Number(process.env.QAV_READ_SIZE) || buffer.length;
let start = 0;
let end = 0;

// A file that reaches its size limit must fail the write, not end node.
process.on('SIGXFSZ', () => {});

// The system's error number, as the native program maps it.
function error_code(error) {
  if (error.code === 'EBADF') return invalid_handle;
  return os.constants.errno[error.code] || 5;
}

// A read of standard input: bytes, [] at its end, or an error code; a
// promise of them while a non-blocking input has nothing yet.
function read(capacity) {
  if (start === end) {
    try {
      end = fs.readSync(0, buffer, 0, buffer.length, null);
      start = 0;
    } catch (error) {
      if (error.code === 'EAGAIN') {
        return new Promise((resolve) => setTimeout(() => resolve(read(capacity)), pause_ms));
      }
      // The writer went away: that is the end of input.
      if (error.code === 'EPIPE' || error.code === 'ECONNRESET') return new Uint8Array(0);
      return error_code(error);
    }
  }
  const count = Math.min(capacity, end - start, most);
  start += count;
  return buffer.subarray(start - count, start);
}

// A write is synchronous for the program: a full non-blocking output is
// waited on here, asleep (the thread blocks on a wait no one ends), not
// tried again at once.
const sleeper = new Int32Array(new SharedArrayBuffer(4));

function write(handle, bytes) {
  let done = 0;
  while (done < bytes.length) {
    try {
      const count = fs.writeSync(handle, bytes, done, bytes.length - done);
      if (count <= 0) return false;
      done += count;
    } catch (error) {
      if (error.code !== 'EAGAIN') return false;
      Atomics.wait(sleeper, 0, 0, pause_ms);
    }
  }
  return true;
}

require(path.resolve(process.argv[2]))({
  host: { read, write, exit: (status) => process.exit(status) },
});
