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
const PARTIAL_CONTENT = 206;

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
const CLASSIC_KEYS = {Escape: 'esc', Enter: 'enter', ' ': 'space', ArrowUp: 'up', ArrowDown: 'down', Home: 'home'};
const KEYMAPS = {
  classic: CLASSIC_KEYS,
  extended: Object.assign({PageUp: 'pgup', PageDown: 'pgdn', End: 'end', q: 'q', Q: 'Q'}, CLASSIC_KEYS),
};

const element = (id) => document.getElementById(id);
const canvas = element('screen');
const context = canvas.getContext('2d');
const image = context.createImageData(FRAME_WIDTH, CANVAS_HEIGHT);
const pixels = new Uint32Array(image.data.buffer);

// What tests and the figures read: frames painted, the time of each page change inside
// the worker and the part of it spent waiting for the document, each key's time to its
// frame painted, the bytes of the document read so far, the time from loading the page
// to the first frame, the frames whose bookmark is stored.
const hanread = {
  frames: 0, pageTimes: [], readTimes: [], keyToPaint: [], bytesRead: 0, firstFrameAt: null, ended: false,
  report: '', saves: 0, storedFrames: 0, text: '', errors: [],
};
window.hanread = hanread;

let worker = null;
let spare = null;  // a worker started ahead for the next document
let running = null;  // {program, keymap, entry} of the document being read
let lastFrame = null;
const keysSent = [];  // when each key not yet answered by a frame was sent

// -- the canvas ------------------------------------------------------------------

// The settings' selects are named after the variables the program reads at start-up.
function chosenSettings() {
  const settings = {};
  for (const select of document.querySelectorAll('select.setting')) settings[select.id] = select.value;
  return settings;
}

// The two colours as pixels of the ImageData, whose bytes are R, G, B, A in memory.
function palettePixels() {
  const view = new DataView(new ArrayBuffer(4));
  return element('palette').value.split(',').map((hex) => {
    view.setUint32(0, parseInt(hex, 16) * 256 + 255);
    return view.getUint32(0, true);
  });
}

// Each CGA row is painted once through 32-bit pixels and copied to the canvas row below.
function paint(frame) {
  const [ink, paper] = palettePixels();
  for (let y = 0; y < FRAME_ROWS; ++y) {
    const row = (y % 2) * ODD_BANK_OFFSET + (y >> 1) * BYTES_PER_ROW;
    const line = 2 * y * FRAME_WIDTH;
    for (let x = 0; x < BYTES_PER_ROW; ++x) {
      const byte = frame[row + x];
      const at = line + x * 8;
      for (let bit = 0; bit < 8; ++bit) pixels[at + bit] = (byte << bit) & 0x80 ? ink : paper;
    }
    pixels.copyWithin(line + FRAME_WIDTH, line, line + FRAME_WIDTH);
  }
  context.putImageData(image, 0, 0);
}

// The canvas fills the room the controls leave: in whole steps of 640 x 400 where one
// fits, below that the largest size of the page's shape.
function fitCanvas() {
  const stage = element('stage');
  const style = getComputedStyle(stage);
  const width = stage.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
  const height = stage.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
  const steps = Math.floor(Math.min(width / FRAME_WIDTH, height / CANVAS_HEIGHT));
  let shownWidth = FRAME_WIDTH * steps;
  if (steps < 1) shownWidth = Math.max(1, Math.floor(Math.min(width, height * FRAME_WIDTH / CANVAS_HEIGHT)));
  const box = element('page');
  box.style.width = shownWidth + 'px';
  box.style.height = Math.round(shownWidth * CANVAS_HEIGHT / FRAME_WIDTH) + 'px';
  const scale = shownWidth / FRAME_WIDTH;
  element('page-text').style.transform = 'scale(' + scale + ',' + 2 * scale + ')';
}

// -- the page's text ---------------------------------------------------------------

function unitText(unit) { return unit[0] === 0 ? ' '.repeat(unit[1]) : String.fromCodePoint(unit[0]); }

// The page's text as the terminal shows it: a line a row, blanks as spaces.
function pageText(lines) {
  return lines.map((units) => units.map(unitText).join('').replace(/ +$/, '')).join('\n');
}

// Transparent text over the cells, a line a row and a run of units of one width a
// span of that width, in CGA pixels: the layer is scaled with the canvas.
function showPageText(lines) {
  const glyphScale = PROGRAM_SCALE[running.program];
  const layer = element('page-text');
  const shown = document.createDocumentFragment();
  lines.forEach((units, number) => {
    const line = document.createElement('div');
    line.style.top = number * LINE_PITCH * glyphScale + 'px';
    line.style.fontSize = TWO_BYTE_ADVANCE * glyphScale + 'px';
    line.style.lineHeight = CELL_HEIGHT * glyphScale + 'px';
    for (let start = 0; start < units.length;) {
      let end = start;
      while (end < units.length && units[end][1] === units[start][1]) ++end;
      const run = document.createElement('span');
      const advance = units[start][1] === 1 ? SINGLE_BYTE_ADVANCE : TWO_BYTE_ADVANCE;
      run.style.width = (end - start) * advance * glyphScale + 'px';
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

// -- the program -------------------------------------------------------------------

function showSection(name) {
  element('start').hidden = name !== 'start';
  element('reader').hidden = name !== 'reader';
  element('ended').hidden = name !== 'ended';
  element('pager').hidden = name !== 'reader';
  if (name === 'reader') fitCanvas();
  if (name === 'start') showRecent();
}

function tell(text) { element('store-message').textContent = text; }

// A program is reading a document and has not quit.
function programRunning() { return worker !== null && !hanread.ended; }

function sendKey(token) {
  if (!programRunning()) return;
  keysSent.push(performance.now());
  worker.postMessage({kind: 'key', token});
}

function onProgramMessage(message) {
  if (message.kind === 'frame') {
    lastFrame = message.frame;
    paint(lastFrame);
    const painted = performance.now();
    if (keysSent.length > 0) hanread.keyToPaint.push(painted - keysSent.shift());
    if (hanread.firstFrameAt === null) hanread.firstFrameAt = painted;
    if (message.pageTime !== null) {
      hanread.pageTimes.push(message.pageTime);
      hanread.readTimes.push(message.readTime);
    }
    showPageText(message.text);
    hanread.frames += 1;
    hanread.bytesRead = message.bytesRead;
  } else if (message.kind === 'status') {
    element('status').textContent = message.status;
    document.title = message.status;
    noteShare(message.status);
  } else if (message.kind === 'stored') {
    if (!message.more) hanread.storedFrames = hanread.frames;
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
  if (spare !== null && spare.program === element('program').value) return;
  if (spare !== null) spare.worker.terminate();
  spare = {program: element('program').value, worker: new Worker('hanread-worker.js')};
  spare.worker.postMessage({kind: 'prepare', program: spare.program});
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

// Runs the chosen program on a document: {file} (a File or Blob) or {url, size}, read
// in ranges. A program still running stores its bookmark first, as it would on a quit.
function openDocument(source, chosenName, entry) {
  // The program takes a backslash for a separator of path components, as DOS did; a
  // chosen file is found by its name alone.
  const name = chosenName.replace(/\\/g, '_');
  const start = () => {
    stopProgram();
    const settings = chosenSettings();
    running = {program: element('program').value, keymap: settings.HANREAD_KEYMAP, source, name: chosenName, entry};
    Object.assign(hanread, {frames: 0, ended: false, report: '', storedFrames: 0});
    keysSent.length = 0;
    element('status').textContent = '';
    showSection('reader');
    worker = takeWorker();
    worker.onmessage = (event) => onProgramMessage(event.data);
    worker.postMessage(Object.assign({kind: 'open', program: running.program, name, settings}, source));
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

// Only a document served beside the site: the page asks no other host for anything.
// A server that answers ranges gives the program the slices it reads; any other sends
// the document whole.
async function openFromUrl(url) {
  const address = new URL(url, location.href);
  if (address.origin !== location.origin) throw new Error(url + ' is not served beside this page');
  const response = await fetch(address, {headers: {Range: 'bytes=0-0'}});
  if (!response.ok) throw new Error(url + ': ' + response.status);
  const range = /\/(\d+)$/.exec(response.headers.get('Content-Range') || '');
  const entry = {key: 'url:' + address.href, name: baseName(url), url: address.href};
  if (response.status === PARTIAL_CONTENT && range) {
    response.body.cancel();
    openDocument({url: address.href, size: Number(range[1])}, entry.name, entry);
  } else {
    openDocument({file: await wholeDocument(response, url)}, entry.name, entry);
  }
  rememberDocument(entry, null);
}

// -- recent documents --------------------------------------------------------------

const recentStore = hanreadStore.openRecent();
const recentWriter = hanreadStore.serialWriter(async (entry) => hanreadStore.putRecent(await recentStore, entry),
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
  const database = await recentStore;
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
    const entries = await hanreadStore.recentDocuments(await recentStore);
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

async function reopen(entry) {
  try {
    if (entry.url) {
      await openFromUrl(entry.url);
      return;
    }
    const directory = await documentsDirectory();
    const file = await (await directory.getFileHandle(keptName(entry.key))).getFile();
    openDocument({file}, entry.name, Object.assign({}, entry));
    recentWriter.write(Object.assign({}, entry, {lastRead: Date.now()}));
  } catch (error) {
    tell(entry.name + ' is gone: ' + (error.name === 'NotFoundError' ? 'it is no longer kept' : error) + '.');
    await hanreadStore.deleteRecent(await recentStore, entry.key).catch(() => {});
    showRecent();
  }
}

function openChosenFile(file) {
  const entry = {key: 'file:' + file.name + ':' + file.size, name: file.name};
  openDocument({file}, file.name, entry);
  rememberDocument(entry, file);
}

// -- the bookmark file ---------------------------------------------------------------

const bookmarkStore = hanreadStore.openFiles();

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

// The program's keys go to it, unless a control that takes that key has the focus.
function keyForProgram(event) {
  if (!programRunning() || event.altKey || event.ctrlKey || event.metaKey) return null;
  if (event.shiftKey && event.key.length > 1) return null;
  const target = event.target;
  if (target.closest && target.closest('input, select, textarea')) return null;
  if (target.closest && target.closest('button, summary, a') && (event.key === 'Enter' || event.key === ' ')) return null;
  return KEYMAPS[running.keymap][event.key] || null;
}

document.addEventListener('keydown', (event) => {
  const token = keyForProgram(event);
  if (token === null) return;
  event.preventDefault();
  sendKey(token);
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
element('document').addEventListener('change', (event) => {
  const file = event.target.files[0];
  if (file) openChosenFile(file);
});
element('program').addEventListener('change', () => {
  prepareSpare();
  if (running !== null && !hanread.ended) openDocument(running.source, running.name, running.entry);
});
element('palette').addEventListener('change', () => { if (lastFrame !== null) paint(lastFrame); });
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
  if (file) openChosenFile(file);
});

// Every page shown is stored as it is shown; a page that hides also has the program
// save as a quit would, and waits for the store.
function saveState() {
  if (programRunning()) worker.postMessage({kind: 'save'});
}
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') saveState(); });
addEventListener('pagehide', saveState);
new ResizeObserver(fitCanvas).observe(element('stage'));

// The site's files are kept for offline use; every visit asks for a new version of the
// site, which replaces them (the browser alone may wait a day to ask).
// It waits for the page to load, so as not to slow the first page.
addEventListener('load', () => {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('hanread-offline.js').then((registration) => registration.update())
    .catch((error) => hanread.errors.push(String(error)));
});

const requested = new URLSearchParams(location.search).get('url');
prepareSpare();
if (requested) {
  openFromUrl(requested).catch((error) => {
    showSection('start');
    tell(String(error));
  });
} else {
  showRecent();
}
