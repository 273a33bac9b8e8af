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
  const stop_box = document.getElementById('stop');
  const hint = document.getElementById('hint');
  const help_keys = document.querySelector('.help-keys');
  const help_touch = document.querySelector('.help-touch');
  const hint_text = 'Only capital letters count: A, B, C or D.';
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

  // Wrapped lines hang under their text where the engine keeps that right
  // as the log grows: WebKit, once text is added after it, lays a line
  // that follows a line end out as if it were wrapped. A probe of that,
  // laid out once, then grown.
  function hangs_right() {
    const probe = document.createElement('div');
    probe.className = 'hang-probe';
    const text = document.createTextNode('a\nb');
    probe.appendChild(text);
    screen.appendChild(probe);
    const before = probe.getBoundingClientRect().left;
    text.appendData('\nc');
    const range = document.createRange();
    range.setStart(text, 2);
    range.setEnd(text, 3);
    const right = Math.abs(range.getBoundingClientRect().left - before) < 1;
    probe.remove();
    return right;
  }
  if (hangs_right()) log.classList.add('hanging');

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
      const shown = long_echo(text);
      shown.setAttribute('aria-hidden', 'true');
      log.appendChild(shown);
      const line_end = text.endsWith('\n') ? 1 : 0;
      log.appendChild(span('typed sr-only', `(a line of ${text.length - line_end} characters)\n`));
    }
    keep_in_view();
  }

  // A long echo (a pasted megabyte) in blocks of whole wrapped lines that
  // the browser lays out only while they are in view (content-visibility):
  // laid out whole, its glyphs cost more than the rest of the paste's way
  // together, for text no one reads through. Each block is sized ahead for
  // the lines it will take in the column as it is now, so the scroll bar
  // and the newest line's place are right; the part after the last whole
  // block stays inline, as the line's end, followed by what comes next.
  const lines_per_block = 200;
  function long_echo(text) {
    const shown = document.createElement('span');
    shown.className = 'typed';
    const per_line = characters_per_line();
    const block = per_line * lines_per_block;
    const whole = text.length - text.length % block;
    const height = `auto ${lines_per_block * parseFloat(getComputedStyle(log).lineHeight)}px`;
    for (let at = 0; at < whole; at += block) {
      const part = document.createElement('span');
      part.className = 'block';
      part.style.containIntrinsicBlockSize = height;
      part.appendChild(document.createTextNode(text.slice(at, at + block)));
      shown.appendChild(part);
    }
    shown.appendChild(document.createTextNode(text.slice(whole)));
    return shown;
  }

  // How many characters of the log's monospace font a line of it holds.
  function characters_per_line() {
    const probe = document.createElement('span');
    probe.textContent = '0'.repeat(100);
    probe.style.whiteSpace = 'pre';
    log.appendChild(probe);
    const character = probe.getBoundingClientRect().width / 100;
    probe.remove();
    const style = getComputedStyle(log);
    const width = log.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return Math.max(1, Math.floor(width / character));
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
  function show_end(current, text) {
    if (current !== run || current.over) return;
    current.over = true;
    settle();
    // Out of the field first: some engines keep the focus in a hidden one.
    field.blur();
    field.hidden = true;
    touch.hidden = true;
    stop_box.hidden = true;
    show_hint();
    forget();
    say(text, 'ended');
    again.hidden = false;
    keep_in_view();
  }

  // The status's words for the program's exit status.
  function exit_words(current, code) {
    const score = current.score === null ? '' : `: ${current.score}/30`;
    if (code === 0 && current.early !== null) return `Input ended early (${current.early})${score || '.'}`;
    if (code === 0) return `Finished${score || '.'}`;
    if (code === 203) return 'Stopped: the answer was too long for memory (error 203)';
    return `Stopped: error ${code}`;
  }

  function stop(text) {
    echo('^C\n');
    show_end(run, text);
  }

  // A run ready for the learner: its field shown and focused, so that
  // what is typed waits for the program in order, even before it runs.
  // (The first run's field has been taking keys since the page showed.)
  function begin(current, typed = '') {
    run = current;
    field.value = typed;
    field.hidden = false;
    touch.hidden = false;
    stop_box.hidden = false;
    keep_playing();
    again.hidden = true;
    follow = true;
    followed_to = 0;
    say('');
    // The phone's keyboard comes up when the learner taps the field, not
    // over the question at once.
    if (!coarse.matches) field.focus();
    keep_in_view();
  }

  // The program starts once its WebAssembly is compiled, which the browser
  // does off the main thread: the page answers meanwhile.
  function launch(current) {
    // Stopped (Ctrl-C) before it ran: it never runs.
    if (current.over) return;
    const failed = function () {
      show_end(current, 'Stopped: the page failed (the browser console says why)');
    };
    qav_program({
      host: {
        read: read_for(current),
        write: function (handle, bytes) {
          return current === run ? write(current, handle, bytes) : false;
        },
        exit: function (code) {
          show_end(current, exit_words(current, code));
        },
      },
      onAbort: failed,
      // emscripten's own messages, never the program's: not for the page.
      print: console.log,
      printErr: console.error,
    }).catch(failed);
  }

  // "Start again": a new program on a clean log.
  function start() {
    forget();
    const current = new_run();
    log.textContent = '';
    begin(current);
    launch(current);
  }

  // --- The game kept for the tab ---------------------------------------------------

  // The lines handed over in this game, kept for the tab (sessionStorage),
  // so that a reload, or a phone that discards a tab in the background,
  // finds the game where it was: the program is deterministic, so the
  // lines it was handed are the whole game. The text as typed, a line end
  // after each line handed over with Enter. Written once the task that
  // handed lines over is done (a paste of many lines: once); nothing is
  // kept once the game ends, and nothing leaves the browser.
  const kept = { name: 'qav: the game so far', text: '', due: false, off: false, replaying: false };

  function tab_storage() {
    try {
      return window.sessionStorage;
    } catch (error) {
      return null;  // storage refused (a file page, a privacy setting)
    }
  }

  function keep(text) {
    if (kept.off || kept.replaying) return;
    kept.text += text;
    if (kept.due) return;
    kept.due = true;
    queueMicrotask(function () {
      kept.due = false;
      const storage = tab_storage();
      if (storage === null || kept.off) return;
      try {
        if (kept.text === '') {
          storage.removeItem(kept.name);
        } else {
          storage.setItem(kept.name, kept.text);
        }
      } catch (error) {
        // More than the tab may keep (a long paste): better no game
        // restored than part of one.
        forget();
        kept.off = true;
      }
    });
  }

  function forget() {
    kept.text = '';
    kept.off = false;
    const storage = tab_storage();
    try {
      if (storage !== null) storage.removeItem(kept.name);
    } catch (error) {
      // nothing kept, nothing to remove
    }
  }

  // The kept lines handed over again to a fresh run, echoed as the
  // program reads them, as they were.
  function restore() {
    const storage = tab_storage();
    let text = null;
    try {
      text = storage && storage.getItem(kept.name);
    } catch (error) {
      text = null;
    }
    if (!text) return;
    kept.text = text;
    kept.replaying = true;
    const lines = text.split('\n');
    const rest = lines.pop();
    for (const line of lines) enter(line);
    if (rest !== '') enter(rest, false);
    kept.replaying = false;
    const count = lines.length;
    say(`Your game was restored after the reload: ${count} ${count === 1 ? 'line' : 'lines'} given.`, 'restored');
  }

  // --- The line -------------------------------------------------------------------

  // The bytes of a line as the program gets them: each ^Z is byte 26.
  function bytes_of(line) {
    return utf8(line.includes(ctrl_z_mark) ? line.split(ctrl_z_mark).join('\x1a') : line);
  }

  // UTF-8 in one pass into an array of the right size. TextEncoder's
  // encode() takes some 60 ns a character in Chromium, two seconds for a
  // pasted 30 MiB; text all ASCII (a paste of that size mostly is) is its
  // own bytes, copied in a plain loop, ten times as fast.
  function utf8(text) {
    if (/[^\0-\x7f]/.test(text)) {
      const bytes = new Uint8Array(text.length * 3);
      return bytes.subarray(0, encoder.encodeInto(text, bytes).written);
    }
    const bytes = new Uint8Array(text.length);
    for (let at = 0; at < text.length; at++) bytes[at] = text.charCodeAt(at);
    return bytes;
  }

  // Enter: the line and CR LF, echoed as a console shows it (Ctrl-D: the
  // line alone). A ^Z in it ends the program's input.
  function enter(line, line_end = true) {
    if (line.includes(ctrl_z_mark) && run.score === null && run.early === null) run.early = 'Ctrl-Z';
    keep(line_end ? `${line}\n` : line);
    hand_over(bytes_of(line_end ? `${line}\r\n` : line), line_end ? `${line}\n` : line);
  }

  // Enter (or Ctrl-D, without the line end) on the field: its line, and an
  // empty field for the next.
  function enter_field(line_end = true) {
    const line = field.value;
    field.value = '';
    show_hint();
    if (status.className === 'restored') say('');
    enter(line, line_end);
  }

  // The field's text up to its last line end is handed over a line at a
  // time, in order; what follows stays on the line. A paste of several
  // lines and a phone keyboard's own line break come this way.
  function hand_over_lines(text = field.value) {
    const lines = text.split(/\r\n|\r|\n/);
    if (lines.length === 1) return;
    const rest = lines.pop();
    field.value = rest;
    for (const line of lines) {
      if (run.over) return;
      enter(line);
    }
  }

  // Text put in at the caret. One with a line end goes past the field: a
  // pasted megabyte put in a text field costs more than the rest of its way.
  function insert(text) {
    const start = field.selectionStart;
    const end = field.selectionEnd;
    if (!/[\r\n]/.test(text)) {
      field.setRangeText(text, start, end, 'end');
      return;
    }
    hand_over_lines(field.value.slice(0, start) + text + field.value.slice(end));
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

  // The key alone, or with Shift.
  function plain(event, key) {
    return event.key === key && !event.ctrlKey && !event.altKey && !event.metaKey;
  }

  // Backspace where no caret is (a touch key): the line's last character,
  // or the whole of a ^Z that ends it.
  function rub_out_last() {
    field.setSelectionRange(field.value.length, field.value.length);
    if (!rub_out_mark()) field.value = field.value.slice(0, -1);
  }

  // A lower-case letter on the line counts as a wrong answer: said under
  // the field before Enter. The program still gets what was typed.
  function show_hint() {
    const text = !field.hidden && /[a-z]/.test(field.value) ? hint_text : '';
    if (hint.textContent === text) return;
    hint.textContent = text;
    keep_in_view();
  }

  // --- The keys ---------------------------------------------------------------

  // One row per key, as doc/web.md's key table names them: `keyboard` tells
  // a key press of it (none: a touch key alone), `anywhere` that it works
  // wherever the focus is, `touch` the labels of its touch keys (`apart`:
  // away from the others), `help` what the help line says of it on each
  // device, in this order. `does(device, label)` does what the key does
  // ('keyboard' in the field, 'touch' at the line's end) and is true when
  // it took the key, so that the browser does nothing more with it. The
  // field's own keys (letters, arrows, Tab, a paste) have no row.
  const key_table = [
    {
      name: 'A, B, C, D',
      touch: ['A', 'B', 'C', 'D'],
      help: { keyboard: 'Type a capital letter (A, B, C or D),', touch: 'Tap a capital letter (A, B, C or D),' },
      does: function (device, label) {
        field.value += label;
        return true;
      },
    },
    {
      name: 'Backspace',
      keyboard: (event) => event.key === 'Backspace' && !event.ctrlKey && !event.altKey,
      touch: ['\u232b'],
      spoken: 'Backspace',
      does: function (device) {
        if (device === 'keyboard') return rub_out_mark();
        rub_out_last();
        return true;
      },
    },
    {
      name: 'Enter',
      keyboard: (event) => plain(event, 'Enter'),
      touch: ['Enter'],
      help: { keyboard: 'then <kbd>Enter</kbd>.', touch: 'then <b>Enter</b>.' },
      does: function () {
        enter_field();
        return true;
      },
    },
    {
      // With text selected, the browser's copy.
      name: 'Ctrl-C',
      keyboard: (event) => ctrl(event, 'c'),
      anywhere: true,
      help: { keyboard: 'To stop: <kbd>Ctrl-C</kbd>,' },
      does: function () {
        if (selected_text()) return false;
        stop('Stopped with Ctrl-C');
        return true;
      },
    },
    {
      // Not the field's undo: the console's end of input, on the line.
      name: 'Ctrl-Z',
      keyboard: (event) => ctrl(event, 'z'),
      help: { keyboard: 'or <kbd>Ctrl-Z</kbd> then <kbd>Enter</kbd>.' },
      does: function () {
        insert(ctrl_z_mark);
        return true;
      },
    },
    {
      // On an empty line the end of input; otherwise the line so far,
      // without a line end.
      name: 'Ctrl-D',
      keyboard: (event) => ctrl(event, 'd'),
      does: function () {
        if (field.value === '') {
          if (run.score === null) run.early = 'Ctrl-D';
          run.ended_input = true;
          hand_over(new Uint8Array(0));
        } else {
          enter_field(false);
        }
        return true;
      },
    },
    {
      // Away from the letters and Enter, and asking first: a slip of the
      // thumb does not end a game.
      name: 'Stop',
      touch: ['Stop'],
      apart: true,
      help: { touch: '<b>Stop</b> asks, then ends the quiz.' },
      does: function () {
        ask_to_stop();
        return true;
      },
    },
  ];

  // What the help line says on each device, made from the table.
  function help_for(device) {
    return key_table.map((row) => row.help && row.help[device]).filter(Boolean).join(' ');
  }

  // The row of the key pressed, among those that work in the field or
  // (`anywhere`) wherever the focus is.
  function row_of(event, anywhere) {
    return key_table.find((row) => row.keyboard && Boolean(row.anywhere) === anywhere && row.keyboard(event));
  }

  function nothing_focused() {
    const active = document.activeElement;
    return active === null || active === document.body || active === document.documentElement;
  }

  field.addEventListener('keydown', function (event) {
    // Keys that a composition (an IME) takes are its own; WebKit marks the
    // Enter that ends one with key code 229 alone.
    if (run.over || event.isComposing || event.keyCode === 229) return;
    const row = row_of(event, false);
    if (row && row.does('keyboard')) event.preventDefault();
  });
  document.addEventListener('keydown', function (event) {
    if (run.over) return;
    const row = row_of(event, true);
    if (row) {
      if (row.does('keyboard')) event.preventDefault();
      return;
    }
    // A key pressed with the focus nowhere (a touch screen with a keyboard,
    // or after a click beside the quiz) goes to the field, as on a laptop:
    // a character is typed there by the browser once the field has the
    // focus; a key of the table does what its touch key does.
    if (!nothing_focused() || field.hidden || event.isComposing) return;
    const own = row_of(event, false);
    if (!own && (event.key || '').length !== 1) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    field.focus();
    if (own && own.does('touch')) event.preventDefault();
  });
  field.addEventListener('input', function () {
    hand_over_lines();
  });
  field.addEventListener('input', show_hint);
  // A paste goes in whole, wherever the browser would have put it, and its
  // lines are handed over as typed: taken here, so that a field's own
  // limits and line handling do not cut it.
  field.addEventListener('paste', function (event) {
    if (run.over || !event.clipboardData) return;
    event.preventDefault();
    insert(event.clipboardData.getData('text/plain'));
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

  // --- The touch keys ---------------------------------------------------------

  function key_button(key, label, spoken) {
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.key = key;
    button.textContent = label;
    if (spoken) button.setAttribute('aria-label', spoken);
    return button;
  }

  // The touch keys, made from the table: a key `apart` sits at the top,
  // the others in the row under the log.
  for (const row of key_table) {
    for (const label of row.touch || []) {
      const button = key_button(row.touch.length > 1 ? label : row.name, label, row.spoken);
      button.addEventListener('click', function () {
        if (run.over) return;
        if (!row.apart) keep_playing();
        row.does('touch', label);
        show_hint();
      });
      (row.apart ? stop_box : touch).appendChild(button);
    }
  }
  const stop_key = stop_box.querySelector('button');

  // Stop's question, where Stop was: "No" takes Stop's own place, so that
  // a second tap there keeps the game; "Yes" is beside it.
  const stop_question = document.createElement('span');
  stop_question.className = 'stop-question';
  stop_question.hidden = true;
  stop_question.append(span('', 'Stop the quiz?'));
  const stop_yes = key_button('Stop-yes', 'Yes, stop');
  const stop_no = key_button('Stop-no', 'No');
  stop_question.append(stop_yes, stop_no);
  stop_box.appendChild(stop_question);
  stop_yes.addEventListener('click', function () {
    if (!run.over) stop('Stopped with the Stop key');
  });
  stop_no.addEventListener('click', keep_playing);
  // Escape, from a keyboard beside the touch screen, says "No" too.
  stop_question.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') keep_playing();
  });

  function ask_to_stop() {
    stop_key.hidden = true;
    stop_question.hidden = false;
    stop_no.focus();
  }

  function keep_playing() {
    if (stop_question.hidden) return;
    const had_focus = stop_question.contains(document.activeElement);
    stop_question.hidden = true;
    stop_key.hidden = false;
    // The focus back on the line, but on a touch screen (its keyboard).
    if (had_focus && !coarse.matches) field.focus();
  }

  help_keys.innerHTML = help_for('keyboard');
  help_touch.innerHTML = help_for('touch');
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
      hand_over(typeof text === 'string' ? utf8(text) : text);
    },
    // The names of the table's keys, as doc/web.md's key table has them.
    keys: key_table.map((row) => row.name),
  };
  // The first screen is on the page already, drawn before this script
  // came (index.html loads it so), and the field with it: the lines
  // entered there go first, then the field's own line breaks.
  const first = new_run();
  begin(first, field.value);
  restore();
  for (const line of qav_typed.splice(0)) enter(line);
  hand_over_lines();
  // The program's set-up in a task of its own: no task holds the page
  // long at a phone's CPU.
  setTimeout(function () {
    launch(first);
  }, 0);
})();
