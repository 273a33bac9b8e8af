// The page around the quiz: a terminal (xterm.js) that behaves like a
// console in line mode, and the program (qav.js, a factory named
// qav_program) running under it as on a console: what it writes goes to the
// screen byte for byte, what is typed reaches it a line at a time.
'use strict';

(function () {
  // A page that lacks a file (index.html says so) is not started at all.
  if (qav_missing.length > 0 || typeof Terminal !== 'function' || typeof qav_program !== 'function') return;
  const screen = document.getElementById('terminal');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const encoder = new TextEncoder();
  const latin1 = new TextDecoder('latin1');
  const red = '\x1b[31m';
  const plain = '\x1b[0m';
  // Backspace at the left edge goes back up the wrapped line, as a
  // console's does: the line editor's rub-out relies on it.
  const reverse_wraparound = '\x1b[?45h';

  // A fixed size in CSS pixels, never below 14: zoom makes the text larger,
  // and a narrow screen gets fewer columns instead of a smaller font.
  const font_family = 'DejaVu Sans Mono, Menlo, Consolas, monospace';
  const font_size = 16;
  // xterm's scroll bar lies over the right edge of the rows.
  const scroll_bar = 14;

  // The rows and columns that the space left for the terminal holds, for
  // cells of the given size.
  function size_for(cell_width, cell_height) {
    const style = getComputedStyle(screen);
    const width = screen.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const height = screen.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    return {
      cols: Math.max(10, Math.floor((width - scroll_bar) / cell_width)),
      rows: Math.max(3, Math.floor(height / cell_height)),
    };
  }

  // The first size from the font's own measure, as xterm takes it, so that
  // the terminal opens at its size and is not laid out twice.
  function first_size() {
    const context = document.createElement('canvas').getContext('2d');
    context.font = `${font_size}px ${font_family}`;
    const measure = context.measureText('W');
    const height = Math.ceil(measure.fontBoundingBoxAscent + measure.fontBoundingBoxDescent);
    return measure.width > 0 && height > 0 ? size_for(measure.width, height) : { cols: 80, rows: 24 };
  }

  const terminal = new Terminal(Object.assign(first_size(), {
    scrollback: 5000,
    cursorBlink: true,
    screenReaderMode: true,
    fontFamily: font_family,
    fontSize: font_size,
  }));

  let run = null;  // the program running now, or the one that ended
  let line = '';   // what is typed on the current line, not handed over

  // One run of the program: its input waiting to be read, and its end.
  function new_run() {
    return {
      queue: [],          // Uint8Arrays handed over, not yet read
      ended_input: false, // Ctrl-D on an empty line: every read gets nothing
      waiting: null,      // the resolver of a read that waits for a line
      score: null,        // the score once the program has shown it
      over: false,
    };
  }

  function say(text, kind) {
    status.textContent = text;
    status.className = kind || '';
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
      // After the score the program waits for one last Enter.
      if (current.score !== null && current === run) say('Press Enter to finish');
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

  function write(current, handle, bytes) {
    // Standard error in red, the bytes themselves as the program wrote them.
    if (handle === 2) terminal.write(red);
    terminal.write(bytes);
    if (handle === 2) terminal.write(plain);
    const score = handle === 1 && /^Your score: (\d+)\/30/m.exec(latin1.decode(bytes));
    if (score) current.score = score[1];
    return true;
  }

  // The end in plain words, announced by the status region. The focus stays
  // where it is: an Enter pressed twice at the score leaves the score alone,
  // and "Start again" is the learner's own choice.
  function ended(current, text) {
    if (current !== run || current.over) return;
    current.over = true;
    say(text, 'ended');
    again.classList.remove('unseen');
  }

  function end_of(current, code) {
    if (code === 0) {
      return current.score === null ? 'Finished.' : `Finished: ${current.score}/30`;
    }
    if (code === 203) return 'Stopped: the answer was too long for memory (error 203)';
    return `Stopped: error ${code}`;
  }

  function start() {
    const current = new_run();
    // A new start on a clean screen (the first finds one).
    if (run !== null) terminal.reset();
    terminal.write(reverse_wraparound);
    run = current;
    line = '';
    say('');
    again.classList.add('unseen');
    qav_program({
      host: {
        read: read_for(current),
        write: function (handle, bytes) {
          return current === run ? write(current, handle, bytes) : false;
        },
        exit: function (code) {
          ended(current, end_of(current, code));
        },
      },
      onAbort: function () {
        ended(current, 'Stopped: the page failed (the browser console says why)');
      },
      // emscripten's own messages, never the program's: not for the screen.
      print: console.log,
      printErr: console.error,
    });
    terminal.focus();
  }

  // xterm parses the first write after a key at once, in one task, and the
  // rest in slices between frames: a long paste is echoed in pieces of 4 KiB
  // so that the page goes on answering while it is drawn.
  // A paste that long is not read aloud either: xterm would gather all of
  // it, having no line end, in its live region, at a cost that grows with
  // its square; the screen-reader rows come back when it is drawn.
  const piece_size = 4096;
  const long_paste = 16 * piece_size;
  let long_echoes = 0;

  function echo(text) {
    if (text.length <= long_paste) {
      terminal.write(text);
      return;
    }
    if (long_echoes++ === 0) terminal.options.screenReaderMode = false;
    for (let at = 0; at < text.length; at += piece_size) {
      const last = at + piece_size >= text.length;
      terminal.write(text.slice(at, at + piece_size), last ? drawn : undefined);
    }
  }

  function drawn() {
    if (--long_echoes === 0) terminal.options.screenReaderMode = true;
  }

  // Enter: the line and CR LF, as the Windows console hands them over.
  function enter() {
    echo('\r\n');
    hand_over(encoder.encode(line + '\r\n'));
    line = '';
  }

  // How many columns a character took on the screen: ^Z two, the wide
  // letters of East Asian scripts two, the rest one.
  function columns_of(char) {
    if (char === '\x1a') return 2;
    const code = char.codePointAt(0);
    const wide = (code >= 0x1100 && code <= 0x115f) || (code >= 0x2e80 && code <= 0xa4cf) ||
      (code >= 0xac00 && code <= 0xd7a3) || (code >= 0xf900 && code <= 0xfaff) ||
      (code >= 0xfe30 && code <= 0xfe4f) || (code >= 0xff00 && code <= 0xff60) ||
      (code >= 0xffe0 && code <= 0xffe6) || (code >= 0x1f300 && code <= 0x1f64f) ||
      (code >= 0x1f900 && code <= 0x1f9ff) || (code >= 0x20000 && code <= 0x3fffd);
    return wide ? 2 : 1;
  }

  function rub_out() {
    if (line === '') return;
    const last = line.charCodeAt(line.length - 1);
    const size = last >= 0xdc00 && last <= 0xdfff && line.length > 1 ? 2 : 1;
    const gone = line.slice(-size);
    line = line.slice(0, -size);
    // Back over it (up the wrapped line if need be), and clear to the end.
    echo('\b'.repeat(columns_of(gone)) + '\x1b[K');
  }

  // Ctrl-Z stands for byte 26, as on the console: shown as ^Z, part of the
  // line until Enter hands it over (and Backspace can take it back).
  function ctrl_z() {
    echo('^Z');
    line += '\x1a';
  }

  // Ctrl-D: on an empty line the end of input; otherwise the line so far,
  // without a line end.
  function ctrl_d() {
    if (line === '') {
      run.ended_input = true;
      hand_over(new Uint8Array(0));
      return;
    }
    hand_over(encoder.encode(line));
    line = '';
  }

  function ctrl_c() {
    echo('^C\r\n');
    ended(run, 'Stopped with Ctrl-C');
  }

  // Keys that move the cursor or call for a function (escape sequences)
  // have no place on a line in a console's line mode.
  const escapes = /\x1b(\[[0-9;?]*[ -/]*[@-~]|O.|.)?/g;
  // A run of characters that go on the line as they are, or one control
  // character: a long paste is added to the line at once, not letter by
  // letter.
  const pieces = /[^\x00-\x1f\x7f]+|[\s\S]/g;

  function typed(data) {
    if (run === null || run.over) return;
    for (const [piece] of data.replace(escapes, '').matchAll(pieces)) {
      if (run.over) return;
      switch (piece) {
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
          // Other control characters, the tab among them, are not part of
          // the line: what is on the screen is what the program gets.
          if (piece >= ' ') {
            line += piece;
            echo(piece);
          }
      }
    }
  }

  // Keys the browser should have, not the terminal: Tab and Shift-Tab move
  // the focus on (no keyboard trap), Ctrl-V and Cmd-V paste.
  function browser_key(event) {
    if (event.key === 'Tab') return true;
    const paste = event.key === 'v' || event.key === 'V';
    return paste && (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey;
  }

  // Fitted again to the terminal's own cells whenever the space changes.
  function fit() {
    const cells = screen.querySelector('.xterm-screen');
    if (!cells || cells.offsetWidth === 0) return;
    const size = size_for(cells.offsetWidth / terminal.cols, cells.offsetHeight / terminal.rows);
    if (size.cols !== terminal.cols || size.rows !== terminal.rows) terminal.resize(size.cols, size.rows);
  }

  terminal.open(screen);
  terminal.textarea.setAttribute('aria-label', 'Your answer: type a letter and press Enter');
  terminal.attachCustomKeyEventHandler(function (event) {
    return !browser_key(event);
  });
  terminal.onData(typed);
  // A tap on a touch screen brings the keyboard up.
  screen.addEventListener('pointerup', function () {
    terminal.focus();
  });
  for (const button of document.querySelectorAll('#touch button')) {
    const key = { Backspace: '\x7f', Enter: '\r' }[button.dataset.key] || button.dataset.key;
    button.addEventListener('click', function () {
      typed(key);
    });
  }
  again.addEventListener('click', start);
  // Kept out of a page whose scripts did not run; shown or not by the style.
  document.getElementById('touch').hidden = false;
  again.hidden = false;
  if (window.ResizeObserver) {
    // It reports the first layout too: that is the first fit.
    new ResizeObserver(fit).observe(screen);
  } else {
    fit();
    window.addEventListener('resize', fit);
  }

  // Served over http(s), the page can be installed and played offline; from
  // a file it fetches nothing.
  if (/^https?:$/.test(location.protocol)) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      window.addEventListener('load', function () {
        navigator.serviceWorker.register('sw.js').catch(function (error) {
          console.warn('qav: no offline copy:', error);
        });
      });
    }
  }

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
