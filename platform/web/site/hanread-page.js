// The page of the browser edition. The program runs in a worker (hanread-worker.js)
// and blocks there waiting for keys; this page hands it keys as key-script tokens,
// paints each new frame on the canvas with the page's text in a selectable layer over
// it, and keeps the documents read most recently.
'use strict';

const FRAME_WIDTH = 640;
const FRAME_ROWS = 200;
const BYTES_PER_ROW = FRAME_WIDTH / 8;
const ODD_BANK_OFFSET = 8192;
const CANVAS_HEIGHT = 400;  // each CGA row twice: the pixels were twice as tall as wide
const SWIPE_DISTANCE = 40;  // CSS pixels of a horizontal move that pages rather than taps
const TAP_SLACK = 8;  // a pointer that moved less is a tap, more a selection
const LONG_PRESS_MS = 500;  // a press this long selects text rather than pages
const BOOKMARK_FILE_SIZE = 940;
const BOOKMARK_FILE = 'bookmark.hrb';
const MEGABYTE = 1000 * 1000;
const DEFAULT_QUOTA_MB = 500;
const DOCUMENTS_DIR = 'documents';

// The glyph scale of each program: cells of 6 x 12 and 10 x 12 CGA pixels times it,
// lines 14 rows apart times it.
const PROGRAM_SCALE = {'hanread': 2, 'hanread-native': 1};
const SINGLE_BYTE_ADVANCE = 6;
const TWO_BYTE_ADVANCE = 10;
const CELL_HEIGHT = 12;
const LINE_PITCH = 14;

// The keys of each keymap (app/hanread.cpp's apply_keymap) as key-script tokens. Only
// these go to the program: every other key, and any key with Ctrl, Alt or Meta, stays
// the browser's.
// While a search prompt is open, every character typed and Backspace go to it too.
const CLASSIC_KEYS = {Escape: 'esc', Enter: 'enter', ' ': 'space', ArrowUp: 'up', ArrowDown: 'down', Home: 'home'};
const EXTENDED_KEYS = {PageUp: 'pgup', PageDown: 'pgdn', End: 'end'};
for (const key of 'qQ/?nN0123456789%gGjk=') EXTENDED_KEYS[key] = key;
const KEYMAPS = {classic: CLASSIC_KEYS, extended: Object.assign(EXTENDED_KEYS, CLASSIC_KEYS)};
const PROMPT_KEYS = ['/', '?'];
const PROMPT_ENDS = ['enter', 'esc'];
let promptOpen = false;

const element = (id) => document.getElementById(id);
const canvas = element('screen');
const context = canvas.getContext('2d');
const image = context.createImageData(FRAME_WIDTH, CANVAS_HEIGHT);
const pixels = new Uint32Array(image.data.buffer);

// What tests and the figures read: pages painted, and shown whole (text and status
// too); the time of each page change inside the worker and the part of it spent
// waiting for the document; each key's time to its page painted, and its steps (page
// to worker, worker, worker to page, paint); the bytes of the document read so far;
// the time from loading the page to the first page shown, and to the program's first
// frame; the page painted before it (kept from the visit before, or drawn by the page
// itself); the pages whose place is stored;
// the page's text; the text view's grid.
const hanread = {
  frames: 0, painted: 0, pageTimes: [], readTimes: [], keyToPaint: [], steps: [], bytesRead: 0, firstFrameAt: null,
  programFrameAt: null, keptPage: null, ended: false, report: '', saves: 0, storedFrames: 0, text: '', errors: [],
};
window.hanread = hanread;

let worker = null;
let spare = null;  // a worker started ahead for the next document
let running = null;  // {program, settings, source, name, entry, grid} of the document being read
let lastFrame = null;
let lastGrid = null;  // the text view's last page
const keysSent = [];  // when each key not yet answered by a frame was sent

// -- the canvas ------------------------------------------------------------------

// The settings' selects are named after the variables the program reads at start-up;
// one left at the program's default is not set.
function chosenSettings() {
  const settings = {};
  for (const select of document.querySelectorAll('select.setting')) if (select.value !== '') settings[select.id] = select.value;
  return settings;
}

// The text view takes the extended keys unless told otherwise, as the program does.
function keymapOf(settings) {
  return settings.HANREAD_KEYMAP || (settings.HANREAD_VIEW === 'text' ? 'extended' : 'classic');
}

// The two colours as pixels of the ImageData, whose bytes are R, G, B, A in memory.
function palettePixels() {
  const view = new DataView(new ArrayBuffer(4));
  return element('palette').value.split(',').map((hex) => {
    view.setUint32(0, parseInt(hex, 16) * 256 + 255);
    return view.getUint32(0, true);
  });
}

// The eight pixels of every byte value in the two colours, made again when the colours
// change.
const BYTE_PIXELS = new Uint32Array(256 * 8);
let bytePixelsOf = null;

function bytePixels() {
  const colours = element('palette').value;
  if (bytePixelsOf === colours) return BYTE_PIXELS;
  const [ink, paper] = palettePixels();
  for (let byte = 0; byte < 256; ++byte) {
    for (let bit = 0; bit < 8; ++bit) BYTE_PIXELS[byte * 8 + bit] = (byte << bit) & 0x80 ? ink : paper;
  }
  bytePixelsOf = colours;
  return BYTE_PIXELS;
}

// The frame the canvas shows, in the colours of the table: none once anything else has
// drawn on the canvas or cleared it.
let paintedFrame = null;

function sameRow(a, b, row) {
  for (let x = row; x < row + BYTES_PER_ROW; ++x) if (a[x] !== b[x]) return false;
  return true;
}

// Each CGA row that differs from the frame shown is painted once through 32-bit pixels:
// filled with the paper colour, then eight pixels from the table for each byte with ink
// (a page of text has few), and copied to the canvas row below; only the band of rows
// painted goes to the canvas.
function paint(frame) {
  const shown = bytePixelsOf === element('palette').value ? paintedFrame : null;
  const table = bytePixels();
  const paper = table[0];
  let top = FRAME_ROWS;
  let bottom = -1;
  for (let y = 0; y < FRAME_ROWS; ++y) {
    const row = (y % 2) * ODD_BANK_OFFSET + (y >> 1) * BYTES_PER_ROW;
    if (shown !== null && sameRow(shown, frame, row)) continue;
    top = Math.min(top, y);
    bottom = y;
    const line = 2 * y * FRAME_WIDTH;
    pixels.fill(paper, line, line + FRAME_WIDTH);
    for (let x = 0; x < BYTES_PER_ROW; ++x) {
      const ink = frame[row + x];
      if (ink === 0) continue;
      const from = ink << 3;
      const at = line + (x << 3);
      pixels[at] = table[from];
      pixels[at + 1] = table[from + 1];
      pixels[at + 2] = table[from + 2];
      pixels[at + 3] = table[from + 3];
      pixels[at + 4] = table[from + 4];
      pixels[at + 5] = table[from + 5];
      pixels[at + 6] = table[from + 6];
      pixels[at + 7] = table[from + 7];
    }
    pixels.copyWithin(line + FRAME_WIDTH, line, line + FRAME_WIDTH);
  }
  paintedFrame = frame;
  if (bottom >= top) context.putImageData(image, 0, 0, 0, 2 * top, FRAME_WIDTH, 2 * (bottom - top + 1));
}

// The canvas fills the room the controls leave: in whole steps of 640 x 400 where one
// fits, below that the largest size of the page's shape. The text view takes all of
// the room, at the device's pixel ratio, and lays its page out again for a new grid.
function fitCanvas() {
  const stage = element('stage');
  const style = getComputedStyle(stage);
  const width = stage.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const height = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const box = element('page');
  const layer = element('page-text');
  if (textViewChosen()) {
    box.style.width = Math.floor(width) + 'px';
    box.style.height = Math.floor(height) + 'px';
    canvas.width = Math.round(Math.floor(width) * (devicePixelRatio || 1));
    canvas.height = Math.round(Math.floor(height) * (devicePixelRatio || 1));
    paintedFrame = null;
    canvas.style.imageRendering = 'auto';
    layer.style.transform = 'none';
    layer.style.width = box.style.width;
    layer.style.height = box.style.height;
    const grid = gridFor(width, height);
    if (grid.columns !== running.grid.columns || grid.rows !== running.grid.rows) {
      running.grid = grid;
      hanread.grid = grid;
      if (programRunning()) worker.postMessage({kind: 'grid', grid});
    } else if (lastGrid !== null) {
      paintGrid(lastGrid);
    }
    return;
  }
  if (canvas.width !== FRAME_WIDTH || canvas.height !== CANVAS_HEIGHT) {
    canvas.width = FRAME_WIDTH;
    canvas.height = CANVAS_HEIGHT;
    paintedFrame = null;
    canvas.style.imageRendering = '';
    layer.style.width = '';
    layer.style.height = '';
    if (lastFrame !== null) paint(lastFrame);
  }
  const steps = Math.floor(Math.min(width / FRAME_WIDTH, height / CANVAS_HEIGHT));
  let shownWidth = FRAME_WIDTH * steps;
  if (steps < 1) shownWidth = Math.max(1, Math.floor(Math.min(width, height * FRAME_WIDTH / CANVAS_HEIGHT)));
  box.style.width = shownWidth + 'px';
  box.style.height = Math.round(shownWidth * CANVAS_HEIGHT / FRAME_WIDTH) + 'px';
  const scale = shownWidth / FRAME_WIDTH;
  layer.style.transform = 'scale(' + scale + ',' + 2 * scale + ')';
}

// -- the page's text ---------------------------------------------------------------

// The page's text, packed by the back-end as the line count, then each line's unit
// count and its units (the character, its cells above it, the top bit for a unit shown
// inverted), as lines of [character, cells, inverted].
function unpackText(words) {
  const lines = [];
  let at = 1;
  for (let line = 0; line < words[0]; ++line) {
    const units = [];
    const count = words[at++];
    for (let i = 0; i < count; ++i, ++at) units.push([words[at] & 0xffffff, (words[at] >>> 24) & 0x7f, words[at] >>> 31]);
    lines.push(units);
  }
  return lines;
}

function unitText(unit) { return unit[0] === 0 ? ' '.repeat(unit[1]) : String.fromCodePoint(unit[0]); }

// The page's text as the terminal shows it: a line a row, blanks as spaces.
function pageText(lines) {
  return lines.map((units) => units.map(unitText).join('').replace(/ +$/, '')).join('\n');
}

// Where the cells of the page lie: in CGA pixels for the page view (the layer is
// scaled with the canvas), in CSS pixels for the text view.
function frameGeometry(program) {
  const scale = PROGRAM_SCALE[program];
  return {pitch: LINE_PITCH * scale, fontSize: TWO_BYTE_ADVANCE * scale, lineHeight: CELL_HEIGHT * scale,
          cellWidths: [0, SINGLE_BYTE_ADVANCE * scale, TWO_BYTE_ADVANCE * scale]};
}

function gridGeometry() {
  const cell = textCell();
  return {pitch: cell.height, fontSize: cell.font, lineHeight: cell.height, cellWidths: [0, cell.width, 2 * cell.width]};
}

// Transparent text over the cells, a line a row and a run of units of one width a
// span of that width.
function showPageText(lines, geometry) {
  const layer = element('page-text');
  const shown = document.createDocumentFragment();
  lines.forEach((units, number) => {
    const line = document.createElement('div');
    line.style.top = number * geometry.pitch + 'px';
    line.style.fontSize = geometry.fontSize + 'px';
    line.style.lineHeight = geometry.lineHeight + 'px';
    for (let start = 0; start < units.length;) {
      let end = start;
      while (end < units.length && units[end][1] === units[start][1]) ++end;
      const run = document.createElement('span');
      run.style.width = (end - start) * geometry.cellWidths[units[start][1]] + 'px';
      run.textContent = units.slice(start, end).map(unitText).join('');
      line.append(run);
      start = end;
    }
    line.append('\n');
    shown.append(line);
  });
  layer.replaceChildren(shown);
  hanread.text = pageText(lines);
  element('announcer').textContent = hanread.text;
}

// -- the text view -------------------------------------------------------------------

// Cells of a CSS font size: a one-cell character half the size wide, lines a quarter
// more than the size apart.
const TEXT_FONTS = '"D2Coding", "NanumGothicCoding", "Noto Sans Mono CJK KR", monospace';
const DEFAULT_TEXT_SIZE = 20;
const LINE_SPACING = 1.25;
const STATUS_HEAD = 'Hanread \u2014 ';
const STATUS_SEPARATOR = ' \u2014 ';
const ELLIPSIS = '\u2026';
const WIDE_CHARACTER = /[\u1100-\u115F\u2E80-\u303E\u3041-\u33FF\u3400-\u4DBF\u4E00-\u9FFF\uA960-\uA97F\uAC00-\uD7A3\uF900-\uFAFF\uFE30-\uFE4F\uFF00-\uFF60\uFFE0-\uFFE6]/u;

function textSize() {
  const size = Number(localStorage.getItem('hanread-text-size') ?? DEFAULT_TEXT_SIZE);
  return Number.isFinite(size) && size >= 8 && size <= 96 ? size : DEFAULT_TEXT_SIZE;
}

function textCell() {
  const font = textSize();
  return {font, width: font / 2, height: Math.round(font * LINE_SPACING)};
}

function textViewChosen() { return running !== null && running.settings.HANREAD_VIEW === 'text'; }

// The grid of cells the stage holds, the status row included.
function gridFor(width, height) {
  const cell = textCell();
  return {columns: Math.max(1, Math.floor(width / cell.width)), rows: Math.max(1, Math.floor(height / cell.height))};
}

function cellsOf(text) {
  let cells = 0;
  for (const character of text) cells += WIDE_CHARACTER.test(character) ? 2 : 1;
  return cells;
}

// As the terminal fits it: whole; else the name cut from its left; else without the
// program's name; else the share alone.
function fittedStatus(name, share, prompt, columns) {
  if (prompt !== '') return cellsOf(prompt) <= columns ? prompt : ELLIPSIS + endWithin(prompt, columns - 1);
  const tail = STATUS_SEPARATOR + share;
  if (cellsOf(STATUS_HEAD + name + tail) <= columns) return STATUS_HEAD + name + tail;
  for (const head of [STATUS_HEAD, '']) {
    const cut = endWithin(name, columns - cellsOf(head) - cellsOf(tail) - cellsOf(ELLIPSIS));
    if (cut !== '') return head + ELLIPSIS + cut + tail;
  }
  return share;
}

// The end of text that fits in cells.
function endWithin(text, cells) {
  const characters = [...text];
  let end = '';
  while (characters.length > 0 && cellsOf(characters[characters.length - 1] + end) <= cells) end = characters.pop() + end;
  return end;
}

// The grid's rows with fillText, at the device's pixel ratio; the status line in ink.
function paintGrid(message) {
  paintedFrame = null;
  const cell = textCell();
  const [ink, paper] = element('palette').value.split(',').map((hex) => '#' + hex);
  const ratio = devicePixelRatio || 1;
  context.setTransform(ratio, 0, 0, ratio, 0, 0);
  context.fillStyle = paper;
  context.fillRect(0, 0, canvas.width / ratio, canvas.height / ratio);
  context.font = cell.font + 'px ' + TEXT_FONTS;
  context.textBaseline = 'middle';
  const drawUnits = (units, row) => {
    let column = 0;
    for (const [character, cells, inverted] of units) {
      const x = column * cell.width;
      const y = row * cell.height;
      if (inverted) {
        context.fillStyle = ink;
        context.fillRect(x, y, cells * cell.width, cell.height);
      }
      if (character !== 0 && character !== 0x20) {
        context.fillStyle = inverted ? paper : ink;
        context.fillText(String.fromCodePoint(character), x, y + cell.height / 2, cells * cell.width);
      }
      column += cells;
    }
  };
  message.text.forEach((units, row) => drawUnits(units, row));
  const grid = running.grid;
  const status = fittedStatus(message.name, message.share, message.prompt, grid.columns);
  context.fillStyle = ink;
  context.fillRect(0, message.text.length * cell.height, grid.columns * cell.width, cell.height);
  drawUnits([...status].map((character) => [character.codePointAt(0), cellsOf(character), true]), message.text.length);
  context.setTransform(1, 0, 0, 1, 0, 0);
}

// -- the program -------------------------------------------------------------------

function showSection(name) {
  document.documentElement.classList.remove(OPENING_CLASS);
  element('start').hidden = name !== 'start';
  element('reader').hidden = name !== 'reader';
  element('ended').hidden = name !== 'ended';
  element('pager').hidden = name !== 'reader';
  document.body.classList.toggle('reading', name === 'reader');
  document.body.classList.toggle('text-view', name === 'reader' && textViewChosen());
  element('finder').hidden = name !== 'reader' || running === null || keymapOf(running.settings) !== 'extended';
  if (name === 'reader') {
    canvas.style.imageRendering = '';
    fitCanvas();
  }
  if (name === 'start') showRecent();
}

function tell(text) { element('store-message').textContent = text; }

// A program is reading a document and has not quit.
function programRunning() { return worker !== null && !hanread.ended; }

// Keys given while a kept page is shown before its program has started.
const keysBeforeProgram = [];

function sendKey(token) {
  if (!programRunning()) {
    if (keptShown !== null) keysBeforeProgram.push(token);
    return;
  }
  if (keymapOf(running.settings) === 'extended' && PROMPT_KEYS.includes(token)) promptOpen = true;
  else if (PROMPT_ENDS.includes(token)) promptOpen = false;
  keysSent.push(performance.now());
  worker.postMessage({kind: 'key', token});
}

function showStatusLine(status) {
  element('status').textContent = status;
  document.title = status;
}

function showStatus(status) {
  showStatusLine(status);
  noteShare(status);
}

// A new page: painted at once; its status follows before the browser renders its next
// frame, its text and the figures once pages stop coming (see showTextSoon).
function showPage(message) {
  const arrived = performance.now();
  if (message.kind === 'frame') {
    lastFrame = message.frame;
    paint(lastFrame);
  } else {
    // The text view draws its text: unpacked first.
    lastGrid = Object.assign(message, {text: unpackText(message.text)});
    paintGrid(message);
  }
  const painted = performance.now();
  hanread.painted += 1;
  if (keysSent.length > 0) {
    const sent = keysSent.shift();
    hanread.keyToPaint.push(painted - sent);
    const origin = performance.timeOrigin;
    hanread.steps.push([message.keyArrived - origin - sent, message.postedAt - message.keyArrived,
                        arrived - (message.postedAt - origin), painted - arrived]);
  }
  if (message.pageTime !== null) {
    hanread.pageTimes.push(message.pageTime);
    hanread.readTimes.push(message.readTime);
  }
  keptShown = null;
  if (hanread.programFrameAt === null) {
    hanread.programFrameAt = painted;
    hanread.firstFrameAt = hanread.firstFrameAt ?? painted;
    setTimeout(keepSiteOffline, 0);
    afterFirstPage.splice(0).forEach((task) => setTimeout(task, 0));
  }
  if (message.status !== null) showStatusSoon(message.status);
  showTextSoon(message);
}

// What waits to be shown of the pages painted: the last status, before the browser
// renders its next frame; the last page's text (its layer and the live region) and how
// many pages it stands for, once no page has come for PAGES_QUIET_MS. Pages that come
// faster (keys given at once, a key held down) are neither laid out nor announced one by
// one: a key's page is painted without waiting behind the layout of the one before, and
// the frames rendered meanwhile lay out the status alone. A hidden page renders nothing:
// its status follows in a moment.
const HIDDEN_PAGE_MS = 100;
const PAGES_QUIET_MS = 50;
let waitingStatus = null;  // {status, shownBy}
let waitingText = null;  // {page, pages, shownBy, timer}

function showStatusSoon(status) {
  if (waitingStatus === null || waitingStatus.shownBy !== running) {
    const waiting = {status, shownBy: running};
    const show = () => { if (waitingStatus === waiting) showWaitingStatus(); };
    waitingStatus = waiting;
    requestAnimationFrame(show);
    setTimeout(show, HIDDEN_PAGE_MS);
  }
  waitingStatus.status = status;
}

// What a program since replaced by another would show is not shown.
function showWaitingStatus() {
  const {status, shownBy} = waitingStatus;
  waitingStatus = null;
  if (running === shownBy) showStatus(status);
}

function showTextSoon(page) {
  if (waitingText === null || waitingText.shownBy !== running) waitingText = {page, pages: 0, shownBy: running, timer: 0};
  const waiting = waitingText;
  waiting.page = page;
  waiting.pages += 1;
  clearTimeout(waiting.timer);
  waiting.timer = setTimeout(() => { if (waitingText === waiting) showWaitingText(); }, PAGES_QUIET_MS);
}

// The status shown is never older than the text.
function showWaitingText() {
  const {page, pages, shownBy} = waitingText;
  waitingText = null;
  if (running !== shownBy) return;
  if (waitingStatus !== null) showWaitingStatus();
  if (page.kind === 'grid') showPageText(page.text, gridGeometry());
  else showPageText(unpackText(page.text), frameGeometry(running.program));
  hanread.frames += pages;
  hanread.bytesRead = page.bytesRead;
}

// The next visit opens the store without asking whether it is there.
let filesStoredNoted = false;
function noteFilesStored() {
  if (filesStoredNoted) return;
  filesStoredNoted = true;
  hanreadStore.noteFilesStored();
}

function onProgramMessage(message) {
  if (message.kind === 'frame' || message.kind === 'grid') {
    showPage(message);
  } else if (message.kind === 'status') {
    showStatusSoon(message.status);
  } else if (message.kind === 'stored') {
    hanread.storedFrames = message.pages;
    if (message.kept) keepPageSoon(message.kept);
    noteFilesStored();
  } else if (message.kind === 'print' || message.kind === 'error') {
    hanread.report += message.line + '\n';
    if (message.kind === 'error') hanread.errors.push(message.line);
  } else if (message.kind === 'saved') {
    hanread.saves += 1;
  } else if (message.kind === 'exit') {
    hanread.ended = true;
    keysSent.length = 0;
    element('report').textContent = hanread.report.trim();
    showSection('ended');
    prepareSpare();
  }
}

// A worker that has fetched and compiled the program chosen and opened the bookmark
// store, before the document is chosen.
function prepareSpare() {
  if (spare === null && started.worker !== null) spare = {program: DEFAULT_PROGRAM, worker: started.worker};
  started.worker = null;
  if (spare !== null && spare.program === element('program').value) return;
  if (spare !== null) spare.worker.terminate();
  spare = {program: element('program').value};
  spare.worker = startWorker(spare.program);
}

function takeWorker() {
  prepareSpare();
  const taken = spare.worker;
  spare = null;
  return taken;
}

function stopProgram() {
  if (worker !== null) worker.terminate();
  worker = null;
}

// Runs the chosen program on a document: {file} (a File or Blob) or {url, size, version},
// read in ranges. A program still running stores its bookmark first, as it would on a quit.
// The program's files may have been read from the store already (readKept, promised).
function openDocument(source, chosenName, entry, readKept) {
  // The program takes a backslash for a separator of path components, as DOS did; a
  // chosen file is found by its name alone.
  const name = chosenName.replace(/\\/g, '_');
  const start = () => {
    stopProgram();
    const settings = chosenSettings();
    running = {program: element('program').value, settings, source, name: chosenName, entry, grid: {columns: 0, rows: 0}};
    promptOpen = false;
    lastFrame = null;
    lastGrid = null;
    Object.assign(hanread, {frames: 0, painted: 0, ended: false, report: '', storedFrames: 0});
    keysSent.length = 0;
    element('status').textContent = '';
    showSection('reader');
    worker = takeWorker();
    worker.onmessage = (event) => onProgramMessage(event.data);
    keysBeforeProgram.splice(0).forEach(sendKey);
    const taken = worker;
    const pageOf = Object.assign({key: pageKey(running.program, settings, entry)}, documentOf(source));
    showKeptPage(running.program, pageOf.key);
    // The program's files as stored now, once the program before has stored its own.
    (readKept || readKeptFiles(bookmarkStore)).then((kept) => {
      if (worker === taken) checkKeptPage(pageOf, kept);
      return {kept};
    }, (error) => ({keptError: String(error)})).then((files) => {
      const open = Object.assign({kind: 'open', program: running.program, name, settings, grid: running.grid,
                                  identity: entry === null ? null : entry.key, pageOf}, source, files);
      taken.postMessage(open);
      const wanted = () => worker === taken && hanread.painted === 0 && keptShown === null;
      // Where the page cannot draw it (its runtime not loaded, say), the worker does.
      if (source.head && files.kept && !textViewChosen() && wanted()) {
        drawFirstPageHere(open, source.head, wanted).catch(() => {});
      }
    });
    canvas.focus();
  };
  if (programRunning()) saveThen(start);
  else start();
}

// A program that quits meanwhile has stored its bookmark file once it reports its exit.
function saveThen(next) {
  const current = worker;
  current.addEventListener('message', function onSaved(event) {
    if (event.data.kind !== 'saved' && event.data.kind !== 'exit') return;
    current.removeEventListener('message', onSaved);
    next();
  });
  current.postMessage({kind: 'save'});
}

// -- the page kept for the next visit ------------------------------------------------

// The page view's page last shown, with what it depends on, kept in localStorage (as
// KEPT_PAGE_ITEM, which the start script reads too) once the program's files are stored
// with it: the next program to open that document with those settings and files shows
// that page first, so it is painted at once, read without waiting, while the program
// starts. What cannot be known at once (the document's size and version, the files as
// stored) is checked as it comes: a page that is not the program's is taken back.
const BASE64_CHUNK = 8192;
let keptShown = null;  // the kept page on the canvas, until the program's first frame

function base64Of(bytes) {
  let text = '';
  for (let at = 0; at < bytes.length; at += BASE64_CHUNK) {
    text += String.fromCharCode.apply(null, bytes.subarray(at, at + BASE64_CHUNK));
  }
  return btoa(text);
}

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let at = 0; at < text.length; ++at) bytes[at] = text.charCodeAt(at);
  return bytes;
}

// What the first page depends on beside the program's files and the document's
// contents: the program, its settings and the document's key.
function pageKey(program, settings, entry) { return entry === null ? null : JSON.stringify([program, settings, entry.key]); }

// How the document shows it is the same: its size and version.
function documentOf(source) {
  if (source.file) return {size: source.file.size, version: String(source.file.lastModified)};
  return {size: source.size, version: source.version};
}

function encodedFiles(files) {
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, base64Of(bytes)]));
}

// The state the store holds now, {files, page}: its page is kept, or none.
function keepPage({files, page}) {
  try {
    if (page === null) {
      localStorage.removeItem(KEPT_PAGE_ITEM);
      return;
    }
    localStorage.setItem(KEPT_PAGE_ITEM, JSON.stringify({
      key: page.key, size: page.size, version: page.version, status: page.status, files: encodedFiles(files),
      frame: base64Of(page.frame), text: base64Of(new Uint8Array(page.text.buffer))}));
  } catch (error) {
    // No room: the next visit waits for the program.
    localStorage.removeItem(KEPT_PAGE_ITEM);
  }
}

// The state stored comes with every write: only the last one is kept, once the page is
// idle, for the writing costs the next page's paint otherwise; at the latest as the page
// is hidden.
const KEEP_PAGE_WAIT_MS = 500;
let pageToKeep = null;

function keepPageSoon(kept) {
  if (pageToKeep === null) requestIdleCallback(keepPageNow, {timeout: KEEP_PAGE_WAIT_MS});
  pageToKeep = kept;
}

function keepPageNow() {
  if (pageToKeep === null) return;
  keepPage(pageToKeep);
  pageToKeep = null;
}

function keptPageFor(key) {
  try {
    const kept = JSON.parse(localStorage.getItem(KEPT_PAGE_ITEM));
    return kept !== null && key !== null && kept.key === key ? kept : null;
  } catch (error) {
    return null;
  }
}

// Before the program's first frame of a document: its kept page, if there is one.
function showKeptPage(program, key) {
  if (keptShown !== null && keptShown.key !== key) takeBackKeptPage();
  if (keptShown === null) {
    const kept = hanread.painted === 0 ? keptPageFor(key) : null;
    if (kept === null) return;
    showEarlyPage(program, Object.assign(kept, {frame: bytesOf(kept.frame), text: new Uint32Array(bytesOf(kept.text).buffer)}));
  }
  lastFrame = keptShown.frame;
  showStatusLine(keptShown.status);
}

// A page shown before the program's first frame, which is the same page: {frame, text,
// status}. Its text follows once the frame is on the screen: laying the text out waits
// for its fonts, which the frame need not.
function showEarlyPage(program, page) {
  keptShown = page;
  showSection('reader');
  paint(page.frame);
  hanread.keptPage = page.frame;
  hanread.firstFrameAt = hanread.firstFrameAt ?? performance.now();
  lastFrame = page.frame;
  showStatusLine(page.status);
  afterNextFrame(() => { if (keptShown === page) showPageText(unpackText(page.text), frameGeometry(program)); });
}

function afterNextFrame(task) { requestAnimationFrame(() => setTimeout(task, 0)); }

// The kept page stays while it is the program's: kept of this document's size and
// version, with the files the program is given.
function checkKeptPage(shown, files) {
  if (keptShown === null) return;
  const encoded = encodedFiles(files);
  const sameFiles = Object.keys(encoded).length === Object.keys(keptShown.files).length &&
      Object.entries(encoded).every(([name, bytes]) => keptShown.files[name] === bytes);
  if (sameFiles && shown.size === keptShown.size && shown.version === keptShown.version) return;
  localStorage.removeItem(KEPT_PAGE_ITEM);
  takeBackKeptPage();
}

function takeBackKeptPage() {
  paint(new Uint8Array(keptShown.frame.length));
  element('page-text').replaceChildren();
  element('announcer').textContent = '';
  showStatusLine('');
  Object.assign(hanread, {keptPage: null, firstFrameAt: null, text: ''});
  lastFrame = null;
  keptShown = null;
  keysBeforeProgram.length = 0;
}

// -- the first page drawn on the page itself -------------------------------------------

// Where no page was kept, the first page of a document whose head the page has read is
// drawn on the page's own thread: the program runs here too, on the same files and
// settings, until it waits for its first key, while the worker (whose start takes
// longer) draws the same page and takes over. A read past the head ends the run here.
const NO_SUCH_BYTES = 29;  // EIO in emscripten's numbering
let runtimeHere = null;
let fontsHere = started.fonts;
const compiledHere = started.compiled === null ? {} : {[DEFAULT_PROGRAM]: started.compiled};

function loadRuntimeHere() {
  runtimeHere = runtimeHere || started.runtime || loadScript(RUNTIME_SCRIPT);
  return runtimeHere;
}

// What the program here needs, fetched and compiled as early as it is known to be
// wanted (the files are in the browser's cache already: the page preloads them).
function prepareHere(program) {
  loadRuntimeHere();
  fontsHere = fontsHere || hanreadProgram.fetchFonts();
  compiledHere[program] = compiledHere[program] || hanreadProgram.compile(program);
}

// open is the worker's message, head the document's first bytes; wanted() tells whether
// the page is still to be shown.
async function drawFirstPageHere(open, head, wanted) {
  prepareHere(open.program);
  const [fonts] = await Promise.all([fontsHere, compiledHere[open.program], loadRuntimeHere()]);
  if (!wanted()) return;
  const shown = {frame: null, text: null, status: '', failed: false};
  const page = {
    showFrame(frame, text) { if (shown.frame === null) Object.assign(shown, {frame, text}); },
    showGrid() { shown.failed = true; },
    gridSize: () => hanreadProgram.gridSize(open.grid),
    saveDue: () => false,
    pageSaved() {},
    showStatus(status) { shown.status = status; },
    printable: hanreadProgram.printable,
    yieldDue: () => false,
    yieldToPage: () => new Promise(() => {}),
    takeKey: () => null,
    nextKey() {
      if (shown.frame !== null && !shown.failed && wanted()) showEarlyPage(open.program, shown);
      return new Promise(() => {});
    },
  };
  const readHead = (FS) => (stream, buffer, offset, length, position) => {
    const end = Math.min(position + length, open.size);
    if (length === 0 || position >= end) return 0;
    if (end > head.length) {
      shown.failed = true;
      throw new FS.ErrnoError(NO_SUCH_BYTES);
    }
    buffer.set(head.subarray(position, end), offset);
    return end - position;
  };
  const ended = () => { shown.failed = true; };
  hanreadProgram.start(open.program, compiledHere[open.program], {
    arguments: [open.name], print() {}, printErr() {}, onExit: ended, onAbort: ended,
    preRun: [(module) => {
      hanreadProgram.placeDocument(module, open, open.size, readHead(module.FS));
      hanreadProgram.placeFonts(module.FS, fonts);
    }],
  }, page).catch(ended);
}

// -- documents named in the URL ----------------------------------------------------

// The last part of a path or URL, as the document's name.
function baseName(path) {
  const parts = decodeURIComponent(path.split(/[?#]/)[0]).split('/');
  return parts[parts.length - 1] || 'document.txt';
}

// Reads the rest of a whole response, its progress on the status line.
async function wholeDocument(response, url) {
  const total = Number(response.headers.get('Content-Length')) || 0;
  const reader = response.body.getReader();
  const parts = [];
  let received = 0;
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    parts.push(value);
    received += value.length;
    element('status').textContent = 'Downloading ' + baseName(url) + (total ? ': ' + Math.floor(received * 100 / total) + '%' : '');
  }
  return new Blob(parts);
}

// A server that answers ranges gives the program the slices it reads, the first page's
// head with the answer that tells the size; any other sends the document whole. The
// document named in the page's address has been asked for as the page started.
async function openFromUrl(url, head, readKept) {
  const address = addressServed(url);
  const entry = {key: 'url:' + address.href, name: baseName(url), url: address.href};
  if (!programRunning()) showKeptPage(element('program').value, pageKey(element('program').value, chosenSettings(), entry));
  if (keptShown === null) prepareHere(element('program').value);
  const {response, bytes} = await (head || fetchDocumentHead(address));
  if (!response.ok) throw new Error(url + ': ' + response.status);
  const range = /\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
  if (bytes !== null && range) {
    const version = [response.headers.get('ETag'), response.headers.get('Last-Modified')].join(' ');
    openDocument({url: address.href, size: Number(range[1]), head: bytes, version}, entry.name, entry, readKept);
  } else if (bytes !== null) {
    throw new Error(url + ' answered a range without the size of the whole');
  } else {
    openDocument({file: await wholeDocument(response, url)}, entry.name, entry, readKept);
  }
  whenPageShown(() => rememberDocument(entry, null));
}

// -- recent documents --------------------------------------------------------------

// Work that can wait for the page's first page, so that it takes nothing from it: the
// recent documents are not even opened before.
const afterFirstPage = [];

function whenPageShown(task) {
  if (hanread.programFrameAt !== null) task();
  else afterFirstPage.push(task);
}

let recentDatabase = null;

function recentStore() {
  if (recentDatabase === null) recentDatabase = hanreadStore.openRecent();
  return recentDatabase;
}

const recentWriter = hanreadStore.serialWriter(async (entry) => hanreadStore.putRecent(await recentStore(), entry),
                                               (error) => { if (error) tell('The recent documents cannot be kept: ' + error); });

function quota() {
  const megabytes = Number(localStorage.getItem('hanread-quota-mb') ?? DEFAULT_QUOTA_MB);
  return (Number.isFinite(megabytes) && megabytes >= 0 ? megabytes : DEFAULT_QUOTA_MB) * MEGABYTE;
}

function documentsDirectory() {
  return navigator.storage.getDirectory().then((root) => root.getDirectoryHandle(DOCUMENTS_DIR, {create: true}));
}

function keptName(key) { return encodeURIComponent(key); }

// The share read, from the status line, goes with the document's entry.
function noteShare(status) {
  const share = /(\d+)%$/.exec(status);
  if (running === null || running.entry === null || share === null) return;
  running.entry.share = Number(share[1]);
  running.entry.lastRead = Date.now();
  recentWriter.write(Object.assign({}, running.entry));
}

// A chosen file's bytes go to the origin's private file system, within the quota:
// the documents read longest ago leave first.
async function rememberDocument(entry, file) {
  entry.lastRead = Date.now();
  entry.share = entry.share ?? 0;
  try {
    if (file !== null) {
      entry.size = file.size;
      await recentWriter.settled();
      const kept = await keepWithinQuota(entry, file);
      if (!kept) {
        tell(entry.name + ' is larger than the room kept for recent documents: it is not kept.');
        return;
      }
    }
    recentWriter.write(Object.assign({}, entry));
  } catch (error) {
    tell('The recent documents cannot be kept: ' + error);
  }
}

async function keepWithinQuota(entry, file) {
  const limit = quota();
  if (file.size > limit) return false;
  const database = await recentStore();
  const others = (await hanreadStore.recentDocuments(database)).filter((other) => other.key !== entry.key && other.kept);
  let used = file.size + others.reduce((sum, other) => sum + other.size, 0);
  const directory = await documentsDirectory();
  while (used > limit && others.length > 0) {
    const oldest = others.pop();
    used -= oldest.size;
    await directory.removeEntry(keptName(oldest.key)).catch(() => {});
    await hanreadStore.deleteRecent(database, oldest.key);
  }
  const handle = await directory.getFileHandle(keptName(entry.key), {create: true});
  const writable = await handle.createWritable();
  await writable.write(file);
  await writable.close();
  entry.kept = true;
  return true;
}

function describeAge(time) {
  const minutes = Math.round((Date.now() - time) / 60000);
  if (minutes < 1) return 'just now';
  if (minutes < 60) return minutes + ' min ago';
  if (minutes < 60 * 24) return Math.round(minutes / 60) + ' h ago';
  return new Date(time).toLocaleDateString();
}

async function showRecent() {
  const list = element('recent');
  try {
    const entries = await hanreadStore.recentDocuments(await recentStore());
    list.replaceChildren(...entries.map((entry) => {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'recent-document';
      button.dataset.key = entry.key;
      button.textContent = entry.name + ' — ' + entry.share + '% read — ' + describeAge(entry.lastRead);
      button.addEventListener('click', () => reopen(entry));
      item.append(button);
      return item;
    }));
  } catch (error) {
    tell('The recent documents cannot be read: ' + error);
  }
}

// Why a recent document cannot be opened, as the page says it.
function goneBecause(entry, error) {
  if (error.name === 'NotFoundError') return entry.handle ? 'the file is no longer there' : 'it is no longer kept';
  if (error.name === 'NotAllowedError') return 'access to it was refused';
  return String(error);
}

async function reopen(entry) {
  try {
    if (entry.url) {
      await openFromUrl(entry.url);
      return;
    }
    if (entry.handle) {
      await reopenThroughHandle(entry.handle);
      return;
    }
    const directory = await documentsDirectory();
    const file = await (await directory.getFileHandle(keptName(entry.key))).getFile();
    openDocument({file}, entry.name, Object.assign({}, entry));
    recentWriter.write(Object.assign({}, entry, {lastRead: Date.now()}));
  } catch (error) {
    tell(entry.name + ' is gone: ' + goneBecause(entry, error) + '.');
    await hanreadStore.deleteRecent(await recentStore(), entry.key).catch(() => {});
    showRecent();
  }
}

// A file the browser lets the page read again where it lies: after a restart it asks
// the reader first (the tap on the recent document lets it ask).
async function reopenThroughHandle(handle) {
  const asked = {mode: 'read'};
  let permission = await handle.queryPermission(asked);
  if (permission === 'prompt') permission = await handle.requestPermission(asked);
  if (permission !== 'granted') throw new DOMException('refused', 'NotAllowedError');
  await openThroughHandle(handle);
}

function entryOf(file) { return {key: 'file:' + file.name + ':' + file.size, name: file.name}; }

function openChosenFile(file) {
  const entry = entryOf(file);
  openDocument({file}, file.name, entry);
  rememberDocument(entry, file);
}

// A file chosen through a handle is kept as the handle, not as its bytes, which then
// count nothing against the room of the recent documents; a copy kept before goes.
async function openThroughHandle(handle) {
  const file = await handle.getFile();
  const entry = Object.assign(entryOf(file), {handle, size: file.size, kept: false});
  openDocument({file}, file.name, entry);
  try {
    await recentWriter.settled();
    const kept = (await hanreadStore.recentDocuments(await recentStore())).find((other) => other.key === entry.key);
    if (kept && kept.kept) await (await documentsDirectory()).removeEntry(keptName(entry.key)).catch(() => {});
    rememberDocument(entry, null);
  } catch (error) {
    tell('The recent documents cannot be kept: ' + error);
  }
}

// Where the browser has a file picker that gives handles, the Open control uses it.
async function pickDocument() {
  let handles = null;
  try {
    handles = await showOpenFilePicker();
  } catch (error) {
    if (error.name !== 'AbortError') tell('No document could be chosen: ' + error);
    return;
  }
  await openThroughHandle(handles[0]).catch((error) => tell(handles[0].name + ' cannot be read: ' + error));
}

// -- the bookmark file ---------------------------------------------------------------

const bookmarkStore = started.files;

async function downloadBookmarks() {
  try {
    if (programRunning()) await new Promise((resolve) => saveThen(resolve));
    const bytes = await hanreadStore.readFile(await bookmarkStore, BOOKMARK_FILE);
    if (bytes === null) {
      tell('No bookmark file yet.');
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = BOOKMARK_FILE;
    link.click();
    URL.revokeObjectURL(link.href);
    tell('Bookmark file downloaded.');
  } catch (error) {
    tell('The bookmark file cannot be downloaded: ' + error);
  }
}

async function uploadBookmarks(file) {
  if (programRunning()) {
    tell('Quit the document (Esc) before replacing the bookmark file.');
    return;
  }
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (bytes.length !== BOOKMARK_FILE_SIZE) {
      tell(file.name + ' is no bookmark file: it holds ' + bytes.length + ' bytes, not ' + BOOKMARK_FILE_SIZE + '.');
      return;
    }
    await hanreadStore.writeFile(await bookmarkStore, BOOKMARK_FILE, bytes);
    tell('Bookmark file replaced.');
  } catch (error) {
    tell('The bookmark file cannot be replaced: ' + error);
  }
}

// -- input ---------------------------------------------------------------------------

// A tap on the right half pages forward, on the left half back; a swipe to the left
// pages forward, to the right back. A drag or a long press selects text instead.
let touchStart = null;
const pageBox = element('page');
pageBox.addEventListener('pointerdown', (event) => {
  touchStart = {x: event.clientX, y: event.clientY, at: performance.now(), touch: event.pointerType !== 'mouse'};
});
pageBox.addEventListener('pointerup', (event) => {
  if (touchStart === null) return;
  const dx = event.clientX - touchStart.x;
  const dy = event.clientY - touchStart.y;
  const {touch, at} = touchStart;
  touchStart = null;
  if (touch && Math.abs(dx) >= SWIPE_DISTANCE && Math.abs(dx) > Math.abs(dy)) {
    sendKey(dx < 0 ? 'down' : 'up');
    return;
  }
  if (Math.hypot(dx, dy) > TAP_SLACK || performance.now() - at > LONG_PRESS_MS) return;
  const box = pageBox.getBoundingClientRect();
  sendKey(event.clientX - box.left >= box.width / 2 ? 'down' : 'up');
});

// The program's keys go to it (or wait for it behind its kept page), unless a control
// that takes that key has the focus.
function keyForProgram(event) {
  const reading = programRunning() || keptShown !== null;
  if (!reading || event.altKey || event.ctrlKey || event.metaKey) return null;
  if (event.shiftKey && event.key.length > 1) return null;
  const target = event.target;
  if (target.closest && target.closest('input, select, textarea')) return null;
  const onButton = target.closest && target.closest('button, summary, a');
  if (onButton && !promptOpen && (event.key === 'Enter' || event.key === ' ')) return null;
  if (promptOpen && event.key === 'Backspace') return 'backspace';
  if (promptOpen && [...event.key].length === 1) return event.key === ' ' ? 'space' : event.key;
  return KEYMAPS[keymapOf(programRunning() ? running.settings : chosenSettings())][event.key] || null;
}

document.addEventListener('keydown', (event) => {
  const token = keyForProgram(event);
  if (token === null) return;
  event.preventDefault();
  sendKey(token);
});

// The search and go-to fields type into the program's own prompts.
function typeInto(opening, text, closing) {
  if (opening !== '') sendKey(opening);
  for (const character of text) sendKey(character === ' ' ? 'space' : character);
  sendKey(closing);
}

function find(direction) {
  const query = element('find-text').value;
  if (query !== '') typeInto(direction, query, 'enter');
}

element('find-forward').addEventListener('click', () => find('/'));
element('find-backward').addEventListener('click', () => find('?'));
element('find-next').addEventListener('click', () => sendKey('n'));
element('find-text').addEventListener('keydown', (event) => {
  if (event.key !== 'Enter' || event.isComposing) return;
  event.preventDefault();
  find(event.shiftKey ? '?' : '/');
});
element('go-to').addEventListener('submit', (event) => {
  event.preventDefault();
  const share = Math.round(Number(element('go-to-share').value));
  if (Number.isFinite(share) && share >= 0 && share <= 100) typeInto('', String(share), '%');
});
element('forward').addEventListener('click', () => sendKey('down'));
element('back').addEventListener('click', () => sendKey('up'));
element('first').addEventListener('click', () => sendKey('home'));
element('quit').addEventListener('click', () => sendKey('esc'));
element('another').addEventListener('click', () => {
  showSection('start');
  element('document').value = '';
  element('document').click();
});
element('document').addEventListener('click', (event) => {
  if (!('showOpenFilePicker' in window)) return;
  event.preventDefault();
  pickDocument();
});
element('document').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) openChosenFile(file);
});
element('program').addEventListener('change', () => {
  prepareSpare();
  if (running !== null && !hanread.ended) openDocument(running.source, running.name, running.entry);
});
element('palette').addEventListener('change', () => {
  if (lastGrid !== null) paintGrid(lastGrid);
  else if (lastFrame !== null) paint(lastFrame);
});
element('text-size').value = textSize();
element('text-size').addEventListener('change', (event) => {
  localStorage.setItem('hanread-text-size', String(Number(event.target.value) || DEFAULT_TEXT_SIZE));
  if (running !== null) fitCanvas();
});
element('download-bookmarks').addEventListener('click', downloadBookmarks);
element('upload-bookmarks').addEventListener('change', (event) => {
  if (event.target.files[0]) uploadBookmarks(event.target.files[0]);
  event.target.value = '';
});
element('quota').value = quota() / MEGABYTE;
element('quota').addEventListener('change', (event) => {
  localStorage.setItem('hanread-quota-mb', String(Math.max(0, Number(event.target.value) || 0)));
});
element('menu-button').addEventListener('click', () => {
  const open = document.body.classList.toggle('menu-open');
  element('menu-button').setAttribute('aria-expanded', String(open));
});

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (!file) return;
  // Where the browser gives a dropped file's handle (asked for during the event), it is
  // kept as one chosen with Open; elsewhere the file's bytes are.
  const item = event.dataTransfer.items[0];
  const handle = item && item.getAsFileSystemHandle ? item.getAsFileSystemHandle() : Promise.resolve(null);
  handle.then((given) => (given && given.kind === 'file' ? openThroughHandle(given) : openChosenFile(file)),
              () => openChosenFile(file));
});

// Every page shown is stored as it is shown; a page that hides also has the program
// save as a quit would, and keeps the state last stored for its next visit at once.
function saveState() {
  keepPageNow();
  if (programRunning()) worker.postMessage({kind: 'save'});
}
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') saveState(); });
addEventListener('pagehide', saveState);
new ResizeObserver(fitCanvas).observe(element('stage'));

// The site's files are kept for offline use; every visit asks for a new version of the
// site, which replaces them (the browser alone may wait a day to ask). Not before the
// first page of a document named in the URL is shown: its fetching all the site's files
// would slow that page.
let offlineRegistered = false;
function keepSiteOffline() {
  if (offlineRegistered || !('serviceWorker' in navigator)) return;
  offlineRegistered = true;
  navigator.serviceWorker.register('hanread-offline.js').then((registration) => registration.update())
    .catch((error) => hanread.errors.push(String(error)));
}
addEventListener('load', () => { if (!requested || hanread.programFrameAt !== null) keepSiteOffline(); });

const requested = started.url;
prepareSpare();
if (requested) {
  // The files read from the store as the page started serve the document named in its
  // address.
  openFromUrl(requested, started.head, started.kept).catch((error) => {
    showSection('start');
    tell(String(error));
  });
} else {
  showRecent();
}
