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

  // A frame of the engine's stack trace as a code offset in the module.
  // V8 and SpiderMonkey give the offset of the call; JavaScriptCore names
  // the function by its index alone ("name@<?>:wasm-function[53]"): there
  // the offset is where that function's code starts, found in the module's
  // own code section, so that the trace still names each routine. This
  // stands in for emscripten's own, which has no JavaScriptCore form and
  // which __builtin_return_address goes through as well.
  // Ours, so not internal: qav_stack may use it.
  $convertFrameToPC__internal: false,
  $convertFrameToPC: function (frame) {
    var match = /\bwasm-function\[\d+\]:(0x[0-9a-f]+)/.exec(frame);
    if (match) return +match[1];
    match = /\bwasm-function\[(\d+)\]:(\d+)/.exec(frame);
    if (match) return wasmOffsetConverter.convert(+match[1], +match[2]);
    match = /@<\?>:wasm-function\[(\d+)\]$/.exec(frame);
    // One byte into the function: a trace line names the routine of the
    // byte before its address, that of the call it returns to.
    if (match) return wasmOffsetConverter.offset_map[+match[1]] + 1 || 0;
    return 0;
  },

  qav_stack__deps: ['$convertFrameToPC'],
  qav_stack: function (addresses, capacity) {
    // The engine's own trace of the active calls, each wasm frame as the
    // same code offset that __builtin_return_address gives for it.
    var limit = Error.stackTraceLimit;
    Error.stackTraceLimit = 300;
    var frames = new Error().stack.split('\n');
    Error.stackTraceLimit = limit;
    var count = 0;
    for (var i = 0; i < frames.length && count < capacity; i++) {
      if (!/wasm-function\[/.test(frames[i])) continue;
      var address = convertFrameToPC(frames[i]);
      if (address !== 0) HEAPU32[(addresses >> 2) + count++] = address;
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
