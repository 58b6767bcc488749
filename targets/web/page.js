// The page side of the web viewer: what the viewer program (its _web
// bindings call window.selfdocPage) needs of the browser.
//
//  - The document: the payload behind the page's marker, base64 of the
//    document file from the position after `data-before` bytes on
//    (doc/format.md); the bytes before it read as zeros.
//  - The screen: 25 rows of runs of one attribute, set as text (never as
//    markup), in the page's own font, scaled to the window; the cursor in
//    its scan lines; before the viewer's screen starts, the lines it wrote
//    to standard output.
//  - The keys: keydown mapped to PC key codes (only keys the viewer gives a
//    meaning; every other key stays the browser's), a row of keys to click,
//    swipes, and a hidden field that brings up a phone's keyboard.
//  - Printing: PRN as the browser's print dialog, one sheet per document
//    page; any other name as a download of exactly the bytes written.
//  - The end: the last screen dimmed and a line on how to open it again.
'use strict';
window.selfdocPage = (function () {
  const rows = 25;
  const columns = 80;
  const cellWidth = 0.60205;   // em; make-font prints both
  const cellHeight = 1.16406;  // em
  const unableText = 'Unable to open document.  File may have been modified.';
  const closedText = 'The document is closed.  Reload the page to open it again.';

  const page = {
    started: false,   // the viewer program runs
    waiting: false,   // it waits for a key with none queued (tests wait for this)
    keyWaits: 0,      // how often it has waited so far
    closed: false,
    printJobs: 0,
    downloads: 0,
    polls: 0,         // how often it asked for a key without waiting
  };

  let screen, cursor, viewer, closedBox, status, typing;
  let glyphs = [];                // byte -> the glyph's text
  const bytesOf = new Map();      // glyph -> byte, for typed characters
  let documentBytes = null;       // the payload
  let before = 0;                 // the document positions the page does not carry
  const presented = new Uint8Array(rows * columns * 2);
  let rowElements = [];
  let live = false;               // the viewer's screen is shown
  let everLive = false;
  let lines = [''];               // standard output before the screen starts
  let linesAfter = [];            // and after it ended
  const queue = [];
  let waiter = null;

  // --- The document ---------------------------------------------------------

  function readPayload() {
    const element = document.getElementById('selfdoc-document');
    if (!element) return;
    const count = element.getAttribute('data-before') || '';
    if (!/^[0-9]{1,10}$/.test(count) || Number(count) > 0x7fffffff) return;
    before = Number(count);
    // A payload cut short keeps its whole groups of four; anything that is
    // not base64 leaves the page without a document, which the viewer then
    // reports as it reports any damaged document.
    let text = (element.textContent || '').replace(/[\t\n\f\r ]+/g, '');
    if (/[^A-Za-z0-9+/=]/.test(text)) return;
    text = text.slice(0, text.length - (text.length % 4));
    let binary;
    try {
      binary = atob(text);
    } catch (error) {
      return;
    }
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    documentBytes = bytes;
  }

  page.documentName = function () {
    const name = decodeURIComponent(location.pathname.split('/').pop() || '');
    return name || 'document';
  };
  page.documentLength = function () {
    return documentBytes ? before + documentBytes.length : -1;
  };
  page.readDocument = function (offset, target) {
    const length = page.documentLength();
    if (offset < 0 || offset >= length) return 0;
    const count = Math.min(target.length, length - offset);
    target.fill(0, 0, count);
    const from = Math.max(offset, before);
    const to = offset + count;
    if (to > from) target.set(documentBytes.subarray(from - before, to - before), from - offset);
    return count;
  };

  function trailerTitle() {
    const length = page.documentLength();
    if (length < 112) return '';
    const trailer = new Uint8Array(112);
    page.readDocument(length - 112, trailer);
    if (trailer[0] !== 0xee || trailer[1] !== 0xff) return '';
    let title = '';
    for (let i = 0x0e; i < 0x0e + 35; ++i) title += glyphs[trailer[i]] || ' ';
    return title.replace(/[\s\u00a0]+$/, '');
  }

  // --- The screen -----------------------------------------------------------

  page.setGlyphs = function (codePoints) {
    glyphs = Array.from(codePoints, (code) => String.fromCodePoint(code));
    bytesOf.clear();
    for (let byte = 255; byte >= 1; --byte) bytesOf.set(glyphs[byte], byte);
  };

  function className(attribute) {
    const blink = attribute & 0x80 ? ' k' : '';
    return 'f' + (attribute & 0x0f) + ' b' + ((attribute >> 4) & 0x07) + blink;
  }

  // One row as runs of one attribute; the text goes in as text nodes.
  function drawRow(row, cells, offset) {
    const element = rowElements[row];
    element.textContent = '';
    let column = 0;
    while (column < columns) {
      const attribute = cells[offset + 2 * column + 1];
      let text = '';
      while (column < columns && cells[offset + 2 * column + 1] === attribute) {
        text += glyphs[cells[offset + 2 * column]];
        ++column;
      }
      const run = document.createElement('span');
      run.className = className(attribute);
      run.textContent = text;
      element.appendChild(run);
    }
  }

  function sameRow(cells, offset) {
    for (let i = offset; i < offset + 2 * columns; ++i) {
      if (cells[i] !== presented[i]) return false;
    }
    return true;
  }

  function placeCursor(position, shape) {
    const row = (position >> 8) & 0xff;
    const column = position & 0xff;
    const start = (shape >> 8) & 0x1f;
    const end = shape & 0x1f;
    // Bit 5 of the start line hides it; the colour cell has 8 scan lines.
    if ((shape >> 8) & 0x20 || start > end || start > 7 || row >= rows || column >= columns) {
      cursor.hidden = true;
      return;
    }
    const last = Math.min(end, 7);
    const attribute = live ? presented[2 * (row * columns + column) + 1] : 7;
    cursor.hidden = false;
    cursor.style.left = column + 'ch';
    cursor.style.top = 'calc(var(--row) * ' + (row + start / 8) + ')';
    cursor.style.height = 'calc(var(--row) * ' + (last - start + 1) / 8 + ')';
    // The cursor takes the colour of the character under it.
    cursor.style.backgroundColor = colourOf(attribute & 0x0f);
  }

  const colours = [];
  function colourOf(index) {
    if (!colours[index]) {
      const probe = document.createElement('span');
      probe.className = 'f' + index;
      screen.appendChild(probe);
      colours[index] = getComputedStyle(probe).color;
      probe.remove();
    }
    return colours[index];
  }

  page.present = function (cells, position, shape) {
    if (!live) return;
    if (!everLive) {
      everLive = true;
      for (let row = 0; row < rows; ++row) drawRow(row, cells, row * columns * 2);
    } else {
      for (let row = 0; row < rows; ++row) {
        const offset = row * columns * 2;
        if (!sameRow(cells, offset)) drawRow(row, cells, offset);
      }
    }
    const messageBefore = rowText(presented, rows - 1);
    presented.set(cells);
    const message = rowText(presented, rows - 1);
    if (message !== messageBefore) status.textContent = message.trim();
    placeCursor(position, shape);
  };

  function rowText(cells, row) {
    let text = '';
    for (let column = 0; column < columns; ++column) text += glyphs[cells[2 * (row * columns + column)]] || ' ';
    return text;
  }

  page.fullScreen = function (on) {
    live = on;
    if (on) {
      everLive = false;
    } else {
      linesAfter = [];
    }
  };

  // Standard output: lines of the PC character set, shown like a console in
  // grey on black until the screen starts; what comes after it ends is
  // shown with the closing line.
  page.standardOutput = function (bytes) {
    let text = '';
    for (const byte of bytes) {
      if (byte === 13) continue;
      text += byte === 10 ? '\n' : glyphs[byte];
    }
    const target = everLive ? linesAfter : lines;
    if (target.length === 0) target.push('');
    const parts = text.split('\n');
    target[target.length - 1] += parts[0];
    for (let i = 1; i < parts.length; ++i) target.push(parts[i]);
    if (!everLive) drawLines();
  };

  function drawLines() {
    const shown = lines.slice(-rows);
    for (let row = 0; row < rows; ++row) {
      const text = (shown[row] || '').slice(0, columns);
      const element = rowElements[row];
      element.textContent = '';
      const run = document.createElement('span');
      run.className = className(7);
      run.textContent = text.padEnd(columns, ' ');
      element.appendChild(run);
    }
    const last = Math.min(shown.length, rows) - 1;
    placeCursor((Math.max(last, 0) << 8) | Math.min((shown[last] || '').length, columns - 1), 0x0607);
  }

  page.beep = function () {
    viewer.classList.add('bell');
    setTimeout(() => viewer.classList.remove('bell'), 120);
    try {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      page.audio = page.audio || new Context();
      const tone = page.audio.createOscillator();
      const volume = page.audio.createGain();
      volume.gain.value = 0.05;
      tone.frequency.value = 880;
      tone.connect(volume).connect(page.audio.destination);
      tone.start();
      tone.stop(page.audio.currentTime + 0.12);
    } catch (error) {
      // A page without sound still flashes.
    }
  };

  // The grid keeps 80 x 25 and grows or shrinks with the window.
  function fitToWindow() {
    const keys = document.getElementById('keys');
    const width = document.documentElement.clientWidth - 8;
    const height = window.innerHeight - (keys ? keys.offsetHeight : 0) - 8;
    const size = Math.min(width / (columns * cellWidth), height / (rows * cellHeight));
    screen.style.fontSize = Math.max(4, Math.floor(size * 4) / 4) + 'px';
  }

  // --- The keys -------------------------------------------------------------

  // The keys without a character that the viewer reads, as minus their PC
  // scan codes. F5 to F9, F11 and F12 mean nothing to it: they stay the
  // browser's (reload, full screen, the developer tools).
  const scanCodes = {
    F1: -59, F2: -60, F3: -61, F4: -62, F10: -68,
    Home: -71, ArrowUp: -72, PageUp: -73, ArrowLeft: -75, ArrowRight: -77,
    End: -79, ArrowDown: -80, PageDown: -81, Insert: -82, Delete: -83,
  };

  function keyCode(event) {
    if (event.isComposing || event.metaKey) return 0;
    const altGraph = event.getModifierState && event.getModifierState('AltGraph');
    const ctrl = event.ctrlKey && !altGraph;
    const alt = event.altKey && !altGraph;
    const key = event.key;
    if (ctrl) {
      // Of the Ctrl keys only Ctrl+Left and Ctrl+Right mean something here.
      if (alt || event.shiftKey) return 0;
      if (key === 'ArrowLeft') return -115;
      if (key === 'ArrowRight') return -116;
      return 0;
    }
    if (alt) return 0;
    if (key in scanCodes) return scanCodes[key];
    switch (key) {
      case 'Enter': return 13;
      case 'Escape': return 27;
      case 'Backspace': return 8;
      case 'Tab': return event.shiftKey ? -15 : 9;
    }
    if ([...key].length === 1) return bytesOf.get(key) || 0;
    return 0;
  }

  function pushKey(code) {
    if (page.closed || !code) return;
    if (waiter) {
      const resolve = waiter;
      waiter = null;
      page.waiting = false;
      resolve(code);
    } else {
      queue.push(code);
    }
  }

  page.takeKey = function () {
    ++page.polls;
    return queue.length ? queue.shift() : 0;
  };
  page.queued = () => queue.length;
  page.glyphTable = () => glyphs.slice();
  page.nextKey = function () {
    if (queue.length) return Promise.resolve(queue.shift());
    return new Promise((resolve) => {
      waiter = resolve;
      page.waiting = true;
      ++page.keyWaits;
    });
  };
  // A turn of the browser in the middle of long work: a message comes back
  // as the next task, after the events that wait, without a timer's delay.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => {
    const resolve = turns.shift();
    if (resolve) resolve();
  };
  page.yieldTurn = function () {
    return new Promise((resolve) => {
      turns.push(resolve);
      channel.port2.postMessage(0);
    });
  };

  function onKeyDown(event) {
    if (page.closed) return;
    const code = keyCode(event);
    if (!code) return;
    event.preventDefault();
    pushKey(code);
  }

  // A phone's keyboard types into the hidden field; its characters and
  // deletions become keys, and the field stays empty.
  function onBeforeInput(event) {
    event.preventDefault();
    if (event.inputType === 'deleteContentBackward') pushKey(8);
    else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') pushKey(13);
    else if (event.data) for (const c of event.data) pushKey(bytesOf.get(c) || 0);
  }

  const buttonKeys = [
    ['F1', -59, 'F1, go to page'], ['F2', -60, 'F2, print'], ['F3', -61, 'F3, search'],
    ['F10', -68, 'F10'], ['PgUp', -73, 'Page up'], ['PgDn', -81, 'Page down'],
    ['Home', -71, 'Home'], ['End', -79, 'End'], ['\u2190', -75, 'Left'], ['\u2192', -77, 'Right'],
    ['Esc', 27, 'Escape'], ['1', 49, '1'], ['2', 50, '2'], ['3', 51, '3'], ['4', 52, '4'],
  ];

  function makeKeyRow() {
    const row = document.getElementById('keys');
    for (const [label, code, name] of buttonKeys) {
      const button = document.createElement('button');
      button.type = 'button';
      button.tabIndex = -1;
      button.textContent = label;
      button.setAttribute('aria-label', name);
      button.addEventListener('mousedown', (event) => event.preventDefault());
      button.addEventListener('click', () => pushKey(code));
      row.appendChild(button);
    }
    const keyboard = document.createElement('button');
    keyboard.type = 'button';
    keyboard.tabIndex = -1;
    keyboard.textContent = '\u2328';
    keyboard.setAttribute('aria-label', 'Show the keyboard, for typing a page number or a search');
    keyboard.addEventListener('click', () => typing.focus());
    row.appendChild(keyboard);
  }

  // A swipe scrolls the pager: a line for each row's height it travels, a
  // column sideways for each cell's width.
  function watchSwipes() {
    let last = null;
    screen.addEventListener('touchstart', (event) => {
      if (event.touches.length === 1) last = { x: event.touches[0].clientX, y: event.touches[0].clientY };
    }, { passive: true });
    screen.addEventListener('touchmove', (event) => {
      if (!last || event.touches.length !== 1) return;
      event.preventDefault();
      const size = parseFloat(getComputedStyle(screen).fontSize);
      const touch = event.touches[0];
      const stepY = size * cellHeight;
      const stepX = size * cellWidth;
      while (touch.clientY - last.y <= -stepY) { pushKey(-80); last.y -= stepY; }
      while (touch.clientY - last.y >= stepY) { pushKey(-72); last.y += stepY; }
      while (touch.clientX - last.x <= -stepX) { pushKey(-77); last.x -= stepX; }
      while (touch.clientX - last.x >= stepX) { pushKey(-75); last.x += stepX; }
    }, { passive: false });
    screen.addEventListener('touchend', () => { last = null; });
  }

  // --- Printing -------------------------------------------------------------

  // The print job as text: CR LF ends a line, a form feed a page, and every
  // other byte is its glyph. One sheet per page, then the print dialog.
  page.printJob = function (bytes) {
    let text = '';
    for (const byte of bytes) {
      if (byte === 13) continue;
      text += byte === 10 || byte === 12 ? String.fromCharCode(byte) : glyphs[byte];
    }
    const sheets = text.split('\f');
    if (sheets.length > 1 && sheets[sheets.length - 1] === '') sheets.pop();
    const printout = document.getElementById('printout');
    printout.textContent = '';
    for (const sheet of sheets) {
      const element = document.createElement('pre');
      element.className = 'sheet';
      element.textContent = sheet;
      printout.appendChild(element);
    }
    ++page.printJobs;
    // After the viewer has drawn its screen again.
    setTimeout(() => window.print(), 0);
  };

  page.download = function (name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    ++page.downloads;
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  };

  // --- The end --------------------------------------------------------------

  function showClosed(extraLines) {
    page.closed = true;
    page.waiting = false;
    viewer.classList.add('closed');
    closedBox.textContent = '';
    for (const line of extraLines.concat([closedText])) {
      if (line === '') continue;
      const paragraph = document.createElement('p');
      paragraph.textContent = line;
      closedBox.appendChild(paragraph);
    }
    const reopen = document.createElement('button');
    reopen.type = 'button';
    reopen.textContent = 'Open it again';
    reopen.addEventListener('click', () => location.reload());
    closedBox.appendChild(reopen);
    closedBox.hidden = false;
    status.textContent = extraLines.concat([closedText]).join(' ');
    reopen.focus();
  }

  // The program ended: its last screen stays, dimmed, with the lines it
  // wrote after it (a refused resident install says why) and how to open
  // the document again.
  page.end = function (status) {
    cursor.hidden = true;
    showClosed(everLive ? linesAfter : []);
    page.exitStatus = status;
  };

  // Anything that keeps the viewer from running or makes it stop.
  page.fail = function (reason) {
    page.failure = String(reason || '');
    if (!screen) {
      document.addEventListener('DOMContentLoaded', () => page.fail(reason));
      return;
    }
    if (!everLive) {
      lines = [unableText];
      drawLines();
    }
    cursor.hidden = true;
    showClosed(everLive ? ['The viewer stopped on an error.'] : []);
  };

  // --- Start ----------------------------------------------------------------

  function start() {
    screen = document.getElementById('screen');
    viewer = document.getElementById('viewer');
    closedBox = document.getElementById('closed');
    status = document.getElementById('status');
    typing = document.getElementById('typing');
    for (let row = 0; row < rows; ++row) {
      const element = document.createElement('span');
      element.className = 'row';
      rowElements.push(element);
      screen.appendChild(element);
      if (row + 1 < rows) screen.appendChild(document.createTextNode('\n'));
    }
    cursor = document.createElement('span');
    cursor.id = 'cursor';
    cursor.hidden = true;
    cursor.setAttribute('aria-hidden', 'true');
    screen.appendChild(cursor);
    makeKeyRow();
    watchSwipes();
    document.addEventListener('keydown', onKeyDown);
    typing.addEventListener('beforeinput', onBeforeInput);
    window.addEventListener('resize', fitToWindow);
    fitToWindow();
    screen.focus();

    readPayload();
    if (typeof window.createSelfdocViewer !== 'function') {
      page.fail('the viewer program is missing');
      return;
    }
    page.started = true;
    const run = () => window.createSelfdocViewer({
      print: () => {},
      printErr: () => {},
      onAbort: (what) => page.fail(what),
    }).then(() => {
      const title = trailerTitle();
      if (title) document.title = title;
    }, (error) => page.fail(error));
    // The glyphs must be in place before the first line is measured.
    if (document.fonts && document.fonts.load) {
      document.fonts.load('16px "selfdoc PC"').then(run, run);
    } else {
      run();
    }
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
  return page;
})();
