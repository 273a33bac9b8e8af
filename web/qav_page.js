// The page around the quiz: a terminal (xterm.js) that behaves like a
// console in line mode, and the program (qav.js, a factory named
// qav_program) running under it as on a console: what it writes goes to the
// screen byte for byte, what is typed reaches it a line at a time.
'use strict';

(function () {
  const columns = 80;
  const screen = document.getElementById('terminal');

  // The font as large as the page allows the 80 columns, 18 px at most.
  function font_size() {
    return Math.max(8, Math.min(18, Math.floor(screen.clientWidth / (columns * 0.62))));
  }

  // Sized before it opens: a change after that lays the screen out again.
  const terminal = new Terminal({
    cols: columns,
    rows: 30,
    scrollback: 5000,
    cursorBlink: true,
    screenReaderMode: true,
    fontFamily: 'DejaVu Sans Mono, Menlo, Consolas, monospace',
    fontSize: font_size(),
  });
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const encoder = new TextEncoder();
  const red = '\x1b[31m';
  const plain = '\x1b[0m';

  let run = null;  // the program running now, or the one that ended
  let line = [];   // the characters typed on the current line, not handed over

  // One run of the program: its input waiting to be read, and its end.
  function new_run() {
    return {
      queue: [],          // Uint8Arrays handed over, not yet read
      ended_input: false, // Ctrl-D on an empty line: every read gets nothing
      waiting: null,      // the resolver of a read that waits for a line
      over: false,
    };
  }

  // What the program reads: the bytes handed over first; at the end of
  // input nothing; otherwise a promise of the next line.
  function read_for(current) {
    return function (capacity) {
      if (current.queue.length > 0) {
        const head = current.queue[0];
        if (head.length <= capacity) return current.queue.shift();
        current.queue[0] = head.subarray(capacity);
        return head.subarray(0, capacity);
      }
      if (current.ended_input) return new Uint8Array(0);
      return new Promise(function (resolve) {
        current.waiting = function () {
          current.waiting = null;
          resolve(read_for(current)(capacity));
        };
      });
    };
  }

  function hand_over(bytes) {
    if (bytes.length > 0) run.queue.push(bytes);
    if (run.waiting) run.waiting();
  }

  function write(handle, bytes) {
    // Standard error in red, the bytes themselves as the program wrote them.
    if (handle === 2) terminal.write(red);
    terminal.write(bytes);
    if (handle === 2) terminal.write(plain);
    return true;
  }

  function ended(current, text) {
    if (current !== run || current.over) return;
    current.over = true;
    status.textContent = text;
    status.className = 'ended';
    again.hidden = false;
    again.focus();
  }

  function start() {
    const current = new_run();
    // A new start on a clean screen (the first finds one).
    if (run !== null) terminal.reset();
    run = current;
    line = [];
    status.textContent = '';
    status.className = '';
    again.hidden = true;
    qav_program({
      host: {
        read: read_for(current),
        write: function (handle, bytes) {
          return current === run ? write(handle, bytes) : false;
        },
        exit: function (code) {
          ended(current, 'The quiz has ended: exit status ' + code + '.');
        },
      },
      onAbort: function () {
        ended(current, 'The quiz stopped unexpectedly.');
      },
      // emscripten's own messages, never the program's: not for the screen.
      print: console.log,
      printErr: console.error,
    });
    terminal.focus();
  }

  function echo(text) {
    terminal.write(text);
  }

  // Enter: the line and CR LF, as the Windows console hands them over.
  function enter() {
    echo('\r\n');
    hand_over(encoder.encode(line.join('') + '\r\n'));
    line = [];
  }

  function rub_out() {
    const gone = line.pop();
    if (gone !== undefined) echo('\b \b');
  }

  // Ctrl-Z: byte 26 ends the line and, for the program, all input after it.
  function ctrl_z() {
    echo('^Z\r\n');
    hand_over(encoder.encode(line.join('') + '\x1a'));
    line = [];
  }

  // Ctrl-D: on an empty line the end of input; otherwise the line so far,
  // without a line end.
  function ctrl_d() {
    if (line.length === 0) {
      run.ended_input = true;
      hand_over(new Uint8Array(0));
      return;
    }
    hand_over(encoder.encode(line.join('')));
    line = [];
  }

  function ctrl_c() {
    echo('^C\r\n');
    ended(run, 'The quiz was stopped with Ctrl-C.');
  }

  // Keys that move the cursor or call for a function (escape sequences)
  // have no place on a line in a console's line mode.
  const escapes = /\x1b(\[[0-9;?]*[ -/]*[@-~]|O.|.)?/g;

  function typed(data) {
    if (run === null || run.over) return;
    for (const char of data.replace(escapes, '')) {
      if (run.over) return;
      switch (char) {
        case '\r':
        case '\n':
          enter();
          break;
        case '\x7f':
        case '\b':
          rub_out();
          break;
        case '\x1a':
          ctrl_z();
          break;
        case '\x04':
          ctrl_d();
          break;
        case '\x03':
          ctrl_c();
          return;
        default:
          if (char >= ' ' || char === '\t') {
            line.push(char);
            echo(char);
          }
      }
    }
  }

  function fit() {
    const size = font_size();
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  }

  terminal.open(screen);
  terminal.onData(typed);
  // A tap on a touch screen brings the keyboard up.
  screen.addEventListener('pointerup', function () {
    terminal.focus();
  });
  again.addEventListener('click', start);
  window.addEventListener('resize', fit);

  // For tests and automation: the terminal, and input handed to the
  // program as from a pipe, without an echo.
  window.qav = {
    terminal: terminal,
    input: function (text) {
      hand_over(typeof text === 'string' ? encoder.encode(text) : text);
    },
  };
  start();
})();
