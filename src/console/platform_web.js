// The page's side of the console layer in the browser (platform_web.cpp).
// The program is built as a factory, `qav_program`; whoever starts it, the
// page or the node launcher of the tests, passes it a `host` with:
//   read(capacity): a Uint8Array of at most `capacity` bytes (empty at the
//     end of input), an error code, or a promise of either;
//   write(handle, bytes): true when it took all the bytes (1 is standard
//     output, 2 standard error);
//   exit(status): the program has ended with this status.
mergeInto(LibraryManager.library, {
  qav_read: function (buffer, capacity, got) {
    // Bytes already at hand are taken at once; only a wait for the page
    // unwinds the program's stack (Asyncify) and hands the browser back.
    return Asyncify.handleSleep(function (wake) {
      function take(result) {
        if (typeof result === 'number') return wake(result);
        HEAPU8.set(result, buffer);
        HEAPU32[got >> 2] = result.length;
        wake(0);
      }
      var result = Module['host'].read(capacity);
      if (result instanceof Promise) {
        result.then(take);
      } else {
        take(result);
      }
    });
  },

  qav_write: function (handle, bytes, size) {
    // A copy: the page may show it later, and the memory changes meanwhile.
    var copy = HEAPU8.slice(bytes, bytes + size);
    return Module['host'].write(handle, copy) ? 1 : 0;
  },

  qav_stack: function (addresses, capacity) {
    // The engine's own trace of the active calls; its wasm frames carry the
    // code offset of each call, the same as __builtin_return_address gives.
    var limit = Error.stackTraceLimit;
    Error.stackTraceLimit = 300;
    var frames = new Error().stack.split('\n');
    Error.stackTraceLimit = limit;
    var count = 0;
    for (var i = 0; i < frames.length && count < capacity; i++) {
      var match = /wasm-function\[\d+\]:0x([0-9a-f]+)/.exec(frames[i]);
      if (match) HEAPU32[(addresses >> 2) + count++] = parseInt(match[1], 16);
    }
    return count;
  },

  qav_exit: function (status) {
    Module['host'].exit(status);
    // Nothing of the program may run after its end: its stack unwinds as
    // for a wait, one that never ends.
    Asyncify.handleSleep(function () {});
  },
});
