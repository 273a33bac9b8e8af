// The page around the quiz: the program (qav.js, a factory named
// qav_program) runs as on a console in line mode. What it writes becomes the
// page's own text, in a log; what the learner types goes into a native text
// field, and Enter hands the line over with CR LF, as the Windows console
// does. The console's keys are kept: Ctrl-Z, Ctrl-C, Ctrl-D.
'use strict';

(function () {
  // A page that lacks a file (index.html says so) is not started at all.
  if (qav_missing.length > 0 || typeof qav_program !== 'function') return;
  const screen = document.getElementById('screen');
  const log = document.getElementById('log');
  const field = document.getElementById('line');
  const status = document.getElementById('status');
  const again = document.getElementById('again');
  const touch = document.getElementById('touch');
  const encoder = new TextEncoder();
  // Ctrl-Z shows as ^Z on the line and is handed over as byte 26.
  const ctrl_z_mark = '^Z';
  // An echoed line longer than this is not read aloud: a screen reader
  // would spell out a whole pasted megabyte.
  const long_line = 2000;
  const coarse = window.matchMedia('(pointer: coarse)');

  let run = null;  // the program running now, or the one that ended
  // The program's first screen, put in the log by the build, not yet
  // written by the program itself: its writes are checked against it.
  let ahead = log.textContent;

  // One run of the program: its input waiting to be read, and its end.
  function new_run() {
    return {
      queue: [],          // lines handed over, not yet read: { bytes, echo }
      ended_input: false, // Ctrl-D on an empty line: every read gets nothing
      waiting: null,      // the resolver of a read that waits for a line
      score: null,        // the score once the program has shown it
      early: null,        // the key that ended the input before the score
      over: false,
      text: { 1: new OutputText(), 2: new OutputText() },
    };
  }

  // A handle's bytes as text: UTF-8 across writes, the CR of each CR LF
  // dropped (the log's lines end at LF).
  function OutputText() {
    this.decoder = new TextDecoder();
    this.cr = false;  // the last write ended in CR: is an LF next?
  }
  OutputText.prototype.of = function (bytes) {
    let text = this.decoder.decode(bytes, { stream: true });
    if (this.cr) text = text.startsWith('\n') ? text : `\r${text}`;
    this.cr = text.endsWith('\r');
    if (this.cr) text = text.slice(0, -1);
    return text.replace(/\r\n/g, '\n');
  };

  function say(text, kind) {
    status.textContent = text;
    status.className = kind || '';
  }

  // --- The log -------------------------------------------------------------

  // The newest line stays in view unless the learner has scrolled up to
  // read: the column follows until it is scrolled up, and again once it is
  // scrolled back to its end. (A scroll of the page's own that lands short
  // of an end grown meanwhile is not the learner's.)
  let follow = true;
  let scroll_due = false;
  let followed_to = 0;
  screen.addEventListener('scroll', function () {
    if (screen.scrollTop + screen.clientHeight >= screen.scrollHeight - 8) {
      follow = true;
    } else if (screen.scrollTop < followed_to) {
      follow = false;
    }
  });
  function keep_in_view() {
    if (!follow || scroll_due) return;
    scroll_due = true;
    requestAnimationFrame(function () {
      scroll_due = false;
      if (!follow) return;
      screen.scrollTop = screen.scrollHeight;
      followed_to = screen.scrollTop;
    });
  }
  // A phone turned or a window resized: the newest line back in view.
  if (window.ResizeObserver) new ResizeObserver(keep_in_view).observe(screen);

  // What the page showed ahead of the program and the program did not
  // write goes: the log holds the program's writes alone.
  function settle() {
    if (ahead === '') return;
    const first = log.firstChild;
    first.deleteData(first.length - ahead.length, ahead.length);
    ahead = '';
  }

  // Standard output as plain text in the log, standard error in a span of
  // its own colour: neighbouring writes of one handle join. Output that the
  // log shows already, ahead of the program, is taken as shown.
  function show(handle, text) {
    if (text === '') return;
    if (handle === 1 && ahead.startsWith(text)) {
      ahead = ahead.slice(text.length);
      return;
    }
    settle();
    const last = log.lastChild;
    if (handle === 1) {
      if (last !== null && last.nodeType === Node.TEXT_NODE) {
        last.appendData(text);
      } else {
        log.appendChild(document.createTextNode(text));
      }
    } else if (last !== null && last.className === 'stderr') {
      last.firstChild.appendData(text);
    } else {
      log.appendChild(span('stderr', text));
    }
    keep_in_view();
  }

  function span(kind, text) {
    const element = document.createElement('span');
    element.className = kind;
    element.textContent = text;
    return element;
  }

  // What the learner handed over, as a console echoes it; a line too long
  // to hear is shown but summed up for a screen reader.
  function echo(text) {
    if (text.length <= long_line) {
      log.appendChild(span('typed', text));
    } else {
      const shown = span('typed', text);
      shown.setAttribute('aria-hidden', 'true');
      log.appendChild(shown);
      const line_end = text.endsWith('\n') ? 1 : 0;
      log.appendChild(span('typed sr-only', `(a line of ${text.length - line_end} characters)\n`));
    }
    keep_in_view();
  }

  // --- The program's handles --------------------------------------------------

  // What the program reads: the bytes handed over first; at the end of
  // input nothing; otherwise a promise of the next line. A line is echoed
  // when the program first reads it, as a console shows type-ahead: a
  // pasted game shows each answer under its question.
  function read_for(current) {
    return function (capacity) {
      if (current.queue.length > 0) {
        const head = current.queue[0];
        if (head.echo !== null) {
          echo(head.echo);
          head.echo = null;
        }
        if (head.bytes.length <= capacity) return current.queue.shift().bytes;
        const part = head.bytes.subarray(0, capacity);
        head.bytes = head.bytes.subarray(capacity);
        return part;
      }
      if (current.ended_input) return new Uint8Array(0);
      settle();
      // After the score the program waits for one last Enter.
      if (current.score !== null && current === run && !current.over) say('Press Enter to finish');
      return new Promise(function (resolve) {
        current.waiting = function () {
          current.waiting = null;
          resolve(read_for(current)(capacity));
        };
      });
    };
  }

  // Bytes for the program, and what the log shows of them once it reads
  // them (null: nothing, as from a pipe).
  function hand_over(bytes, shown = null) {
    if (bytes.length > 0) run.queue.push({ bytes, echo: shown });
    if (run.waiting) run.waiting();
  }

  function write(current, handle, bytes) {
    const text = current.text[handle].of(bytes);
    show(handle, text);
    const score = handle === 1 && /Your score: (\d+)\/30/.exec(text);
    if (score) current.score = score[1];
    return true;
  }

  // --- The end ------------------------------------------------------------------

  // The end in plain words, announced by the status, with "Start again"
  // beside it under the last line. The focus is not moved to the button:
  // an Enter pressed twice at the score leaves the score alone.
  function ended(current, text) {
    if (current !== run || current.over) return;
    current.over = true;
    settle();
    // Out of the field first: some engines keep the focus in a hidden one.
    field.blur();
    field.hidden = true;
    touch.hidden = true;
    say(text, 'ended');
    again.hidden = false;
    keep_in_view();
  }

  function end_of(current, code) {
    const score = current.score === null ? '' : `: ${current.score}/30`;
    if (code === 0 && current.early !== null) return `Input ended early (${current.early})${score || '.'}`;
    if (code === 0) return `Finished${score || '.'}`;
    if (code === 203) return 'Stopped: the answer was too long for memory (error 203)';
    return `Stopped: error ${code}`;
  }

  function stop(text) {
    echo('^C\n');
    ended(run, text);
  }

  // A run ready for the learner: its field shown and focused, so that
  // what is typed waits for the program in order, even before it runs.
  function begin(current) {
    run = current;
    field.value = '';
    field.hidden = false;
    touch.hidden = false;
    again.hidden = true;
    follow = true;
    followed_to = 0;
    say('');
    // The phone's keyboard comes up when the learner taps the field, not
    // over the question at once.
    if (!coarse.matches) field.focus();
    keep_in_view();
  }

  function launch(current) {
    // Stopped (Ctrl-C) before it ran: it never runs.
    if (current.over) return;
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
      // emscripten's own messages, never the program's: not for the page.
      print: console.log,
      printErr: console.error,
    });
  }

  // "Start again": a new program on a clean log.
  function start() {
    const current = new_run();
    log.textContent = '';
    begin(current);
    launch(current);
  }

  // --- The line -------------------------------------------------------------------

  // The bytes of a line as the program gets them: each ^Z is byte 26.
  function bytes_of(line) {
    return encoder.encode(line.split(ctrl_z_mark).join('\x1a'));
  }

  // Enter: the line and CR LF, echoed as a console shows it (Ctrl-D: the
  // line alone). A ^Z in it ends the program's input.
  function enter(line, line_end = true) {
    if (line.includes(ctrl_z_mark) && run.score === null && run.early === null) run.early = 'Ctrl-Z';
    hand_over(bytes_of(line_end ? `${line}\r\n` : line), line_end ? `${line}\n` : line);
  }

  // Enter (or Ctrl-D, without the line end) on the field: its line, and an
  // empty field for the next.
  function enter_field(line_end = true) {
    const line = field.value;
    field.value = '';
    enter(line, line_end);
  }

  // The field's text up to its last line end is handed over a line at a
  // time, in order; what follows stays on the line. A paste of several
  // lines and a phone keyboard's own line break come this way.
  function hand_over_lines() {
    const lines = field.value.split(/\r\n|\r|\n/);
    if (lines.length === 1) return;
    const rest = lines.pop();
    field.value = rest;
    for (const line of lines) {
      if (run.over) return;
      enter(line);
    }
  }

  function insert(text) {
    field.setRangeText(text, field.selectionStart, field.selectionEnd, 'end');
    hand_over_lines();
  }

  // Backspace right after a ^Z takes the whole of it back.
  function rub_out_mark() {
    const at = field.selectionStart;
    if (at !== field.selectionEnd || !field.value.slice(0, at).endsWith(ctrl_z_mark)) return false;
    field.setRangeText('', at - ctrl_z_mark.length, at, 'end');
    return true;
  }

  function selected_text() {
    const inside = field.selectionStart !== field.selectionEnd && document.activeElement === field;
    return inside || String(window.getSelection()) !== '';
  }

  // Ctrl and one letter, and nothing else held.
  function ctrl(event, letter) {
    return event.ctrlKey && !event.altKey && !event.metaKey && (event.key || '').toLowerCase() === letter;
  }

  field.addEventListener('keydown', function (event) {
    // Keys that a composition (an IME) takes are its own; WebKit marks the
    // Enter that ends one with key code 229 alone.
    if (run.over || event.isComposing || event.keyCode === 229) return;
    if (event.key === 'Enter' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      enter_field();
    } else if (event.key === 'Backspace' && !event.ctrlKey && !event.altKey) {
      if (rub_out_mark()) event.preventDefault();
    } else if (ctrl(event, 'z')) {
      // Not the field's undo: the console's end of input, on the line.
      event.preventDefault();
      insert(ctrl_z_mark);
    } else if (ctrl(event, 'd')) {
      // On an empty line the end of input; otherwise the line so far,
      // without a line end.
      event.preventDefault();
      if (field.value === '') {
        if (run.score === null) run.early = 'Ctrl-D';
        run.ended_input = true;
        hand_over(new Uint8Array(0));
      } else {
        enter_field(false);
      }
    }
  });
  field.addEventListener('input', hand_over_lines);
  // A paste goes in whole, wherever the browser would have put it, and its
  // lines are handed over as typed: taken here, so that a field's own
  // limits and line handling do not cut it.
  field.addEventListener('paste', function (event) {
    if (run.over || !event.clipboardData) return;
    event.preventDefault();
    insert(event.clipboardData.getData('text/plain'));
  });
  // Ctrl-C stops wherever the focus is, unless there is text to copy.
  document.addEventListener('keydown', function (event) {
    if (run.over || !ctrl(event, 'c') || selected_text()) return;
    event.preventDefault();
    stop('Stopped with Ctrl-C');
  });
  // A click on the quiz's text, not a selection, goes to the line; looked at
  // once the click is done with: until then some engines still hold a
  // selection that the click clears. Not on a touch screen, where the
  // phone's keyboard would cover the question: there the touch keys
  // answer, or a tap on the field itself.
  screen.addEventListener('click', function (event) {
    if (event.target === again || coarse.matches) return;
    setTimeout(function () {
      if (!field.hidden && String(window.getSelection()) === '') field.focus();
    }, 0);
  });

  for (const button of touch.querySelectorAll('button')) {
    const key = button.dataset.key;
    button.addEventListener('click', function () {
      if (run.over) return;
      if (key === 'Enter') {
        enter_field();
      } else if (key === 'Backspace') {
        field.setSelectionRange(field.value.length, field.value.length);
        if (!rub_out_mark()) field.value = field.value.slice(0, -1);
      } else if (key === 'Stop') {
        stop('Stopped with the Stop key');
      } else {
        field.value += key;
      }
    });
  }
  again.addEventListener('click', start);

  // Served over http(s), the page can be installed and played offline; from
  // a file it fetches nothing.
  if (/^https?:$/.test(location.protocol)) {
    const manifest = document.createElement('link');
    manifest.rel = 'manifest';
    manifest.href = 'manifest.webmanifest';
    document.head.appendChild(manifest);
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.register('sw.js').catch(function (error) {
        console.warn('qav: no offline copy:', error);
      });
    }
  }

  // For tests and automation: input handed to the program as from a pipe,
  // without an echo.
  window.qav = {
    input: function (text) {
      hand_over(typeof text === 'string' ? encoder.encode(text) : text);
    },
  };
  // The first screen is on the page already, drawn before this script
  // came (index.html loads it so).
  const first = new_run();
  begin(first);
  launch(first);
})();
