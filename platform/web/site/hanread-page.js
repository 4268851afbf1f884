// The page of the browser edition. The program runs in a worker (hanread-worker.js)
// and blocks there waiting for keys; this page hands it keys as key-script tokens,
// paints each new frame on the canvas, and keeps the bookmark file saved when the tab
// is hidden or closed.
'use strict';

const FRAME_WIDTH = 640;
const FRAME_ROWS = 200;
const BYTES_PER_ROW = FRAME_WIDTH / 8;
const ODD_BANK_OFFSET = 8192;
const CANVAS_HEIGHT = 400;  // each CGA row twice: the pixels were twice as tall as wide
const PAGE_MARGIN = 16;
const CONTROLS_HEIGHT = 150;
const SWIPE_DISTANCE = 40;  // CSS pixels of a horizontal move that pages rather than taps
const BOOKMARK_FILE_SIZE = 940;

// DOM key names of the keys a PC keyboard has, as key-script tokens.
const KEY_TOKENS = {
  Escape: 'esc', Enter: 'enter', ' ': 'space', ArrowUp: 'up', ArrowDown: 'down', Home: 'home', End: 'end',
  PageUp: 'pgup', PageDown: 'pgdn', ArrowLeft: 'left', ArrowRight: 'right', Tab: 'tab', Backspace: 'backspace',
  F1: 'f1', F2: 'f2', F3: 'f3', F4: 'f4', F5: 'f5', F6: 'f6', F7: 'f7', F8: 'f8', F9: 'f9', F10: 'f10',
};

const element = (id) => document.getElementById(id);
const canvas = element('screen');
const context = canvas.getContext('2d');
const image = context.createImageData(FRAME_WIDTH, CANVAS_HEIGHT);
for (let i = 3; i < image.data.length; i += 4) image.data[i] = 255;

// What tests and the figures read: frames painted, the time of each page change inside
// the worker and the part of it spent reading the document, the bytes of it read so far,
// the time from loading the page to the first frame.
const hanread = {
  frames: 0, pageTimes: [], readTimes: [], bytesRead: 0, firstFrameAt: null, ended: false, report: '', saves: 0,
};
window.hanread = hanread;

let worker = null;
let documentFile = null;
let lastFrame = null;

// The settings' selects are named after the variables the program reads at start-up.
function chosenSettings() {
  const settings = {};
  for (const select of document.querySelectorAll('select.setting')) settings[select.id] = select.value;
  return settings;
}

function palette() {
  return element('palette').value.split(',').map((hex) => [0, 2, 4].map((i) => parseInt(hex.substr(i, 2), 16)));
}

// Each CGA row is painted once and copied to the canvas row below it. The alpha of every
// pixel is opaque from the start: the colours leave it as it is.
function paint(frame) {
  const [ink, paper] = palette();
  const pixels = image.data;
  const lineBytes = FRAME_WIDTH * 4;
  for (let y = 0; y < FRAME_ROWS; ++y) {
    const row = (y % 2) * ODD_BANK_OFFSET + (y >> 1) * BYTES_PER_ROW;
    const line = 2 * y * lineBytes;
    for (let x = 0; x < FRAME_WIDTH; ++x) {
      pixels.set((frame[row + (x >> 3)] >> (7 - (x & 7))) & 1 ? ink : paper, line + x * 4);
    }
    pixels.copyWithin(line + lineBytes, line, line + lineBytes);
  }
  context.putImageData(image, 0, 0);
}

// The canvas at the largest whole multiple of 640 x 400 that fits the window; on a
// screen narrower than 640 pixels, as wide as the screen at the same aspect.
function fitCanvas() {
  const room = innerWidth - PAGE_MARGIN;
  if (room < FRAME_WIDTH) {
    canvas.style.width = '100%';
    canvas.style.height = 'auto';
    return;
  }
  const scale = Math.max(1, Math.floor(Math.min(room / FRAME_WIDTH, (innerHeight - CONTROLS_HEIGHT) / CANVAS_HEIGHT)));
  canvas.style.width = FRAME_WIDTH * scale + 'px';
  canvas.style.height = CANVAS_HEIGHT * scale + 'px';
}

function showSection(name) {
  element('drop-hint').hidden = name !== 'start';
  element('reader').hidden = name !== 'reader';
  element('ended').hidden = name !== 'ended';
}

// A program is reading a document and has not quit.
function programRunning() { return worker !== null && !hanread.ended; }

function sendKey(token) {
  if (programRunning()) worker.postMessage({kind: 'key', token});
}

function onProgramMessage(message) {
  if (message.kind === 'frame') {
    lastFrame = message.frame;
    paint(lastFrame);
    if (hanread.firstFrameAt === null) hanread.firstFrameAt = performance.now();
    if (message.pageTime !== null) {
      hanread.pageTimes.push(message.pageTime);
      hanread.readTimes.push(message.readTime);
    }
    hanread.frames += 1;
    hanread.bytesRead = message.bytesRead;
  } else if (message.kind === 'status') {
    element('status').textContent = message.status;
    document.title = message.status;
  } else if (message.kind === 'print' || message.kind === 'error') {
    hanread.report += message.line + '\n';
  } else if (message.kind === 'saved') {
    hanread.saves += 1;
  } else if (message.kind === 'exit') {
    hanread.ended = true;
    element('report').textContent = hanread.report.trim();
    showSection('ended');
  }
}

function stopProgram() {
  if (worker !== null) worker.terminate();
  worker = null;
}

// Runs the chosen program on file (a File or Blob) under name. A program still running
// saves its bookmark first, as it would on a quit.
function openDocument(file, chosenName) {
  // The program takes a backslash for a separator of path components, as DOS did; a
  // chosen file is found by its name alone.
  const name = chosenName.replace(/\\/g, '_');
  const start = () => {
    stopProgram();
    documentFile = {file, name};
    Object.assign(hanread, {frames: 0, ended: false, report: ''});
    element('status').textContent = '';
    showSection('reader');
    worker = new Worker('hanread-worker.js');
    worker.onmessage = (event) => onProgramMessage(event.data);
    worker.postMessage({kind: 'open', program: element('program').value, file, name, settings: chosenSettings()});
    canvas.focus();
  };
  if (programRunning()) saveThen(start);
  else start();
}

// A program that quits meanwhile has stored its bookmark file once it reports its exit.
function saveThen(next) {
  const running = worker;
  running.addEventListener('message', function onSaved(event) {
    if (event.data.kind !== 'saved' && event.data.kind !== 'exit') return;
    running.removeEventListener('message', onSaved);
    next();
  });
  running.postMessage({kind: 'save'});
}

function saveState() {
  if (programRunning()) worker.postMessage({kind: 'save'});
}

// The last part of a path or URL, as the document's name.
function baseName(path) {
  const parts = decodeURIComponent(path.split(/[?#]/)[0]).split('/');
  return parts[parts.length - 1] || 'document.txt';
}

// Only a document served beside the site: the page asks no other host for anything.
async function openFromUrl(url) {
  if (new URL(url, location.href).origin !== location.origin) throw new Error(url + ' is not served beside this page');
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ': ' + response.status);
  openDocument(await response.blob(), baseName(url));
}

// A worker of its own reads or replaces the stored bookmark file; reply(message).
function useBookmarkStore(request, reply) {
  const store = new Worker('hanread-worker.js');
  store.onmessage = (event) => {
    if (event.data.kind !== 'store') return;
    store.terminate();
    reply(event.data);
  };
  store.postMessage(request);
}

function downloadBookmarks() {
  const read = () => useBookmarkStore({kind: 'read-bookmark'}, (message) => {
    if (message.error || message.bytes === null) {
      element('store-message').textContent = message.error || 'No bookmark file yet.';
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([message.bytes], {type: 'application/octet-stream'}));
    link.download = 'bookmark.hrb';
    link.click();
    URL.revokeObjectURL(link.href);
  });
  if (programRunning()) saveThen(read);
  else read();
}

async function uploadBookmarks(file) {
  if (programRunning()) {
    element('store-message').textContent = 'Quit the document (Esc) before replacing the bookmark file.';
    return;
  }
  const bytes = new Uint8Array(await file.arrayBuffer());
  if (bytes.length !== BOOKMARK_FILE_SIZE) {
    element('store-message').textContent = file.name + ' is no bookmark file: it holds ' + bytes.length +
        ' bytes, not ' + BOOKMARK_FILE_SIZE + '.';
    return;
  }
  useBookmarkStore({kind: 'write-bookmark', bytes}, (message) => {
    element('store-message').textContent = message.error || 'Bookmark file replaced.';
  });
}

// A tap on the right half pages forward, on the left half back; a swipe to the left
// pages forward, to the right back.
let touchStart = null;
canvas.addEventListener('pointerdown', (event) => { touchStart = {x: event.clientX, y: event.clientY}; });
canvas.addEventListener('pointerup', (event) => {
  if (touchStart === null) return;
  const dx = event.clientX - touchStart.x;
  const dy = event.clientY - touchStart.y;
  touchStart = null;
  if (Math.abs(dx) >= SWIPE_DISTANCE && Math.abs(dx) > Math.abs(dy)) {
    sendKey(dx < 0 ? 'down' : 'up');
    return;
  }
  const box = canvas.getBoundingClientRect();
  sendKey(event.clientX - box.left >= box.width / 2 ? 'down' : 'up');
});

document.addEventListener('keydown', (event) => {
  if (element('reader').hidden || event.altKey || event.ctrlKey || event.metaKey) return;
  const token = KEY_TOKENS[event.key] || (/^[\x21-\x7e]$/.test(event.key) ? event.key : null);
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
  if (file) openDocument(file, file.name);
});
element('program').addEventListener('change', () => {
  if (documentFile !== null && !hanread.ended) openDocument(documentFile.file, documentFile.name);
});
element('palette').addEventListener('change', () => { if (lastFrame !== null) paint(lastFrame); });
element('download-bookmarks').addEventListener('click', downloadBookmarks);
element('upload-bookmarks').addEventListener('change', (event) => {
  if (event.target.files[0]) uploadBookmarks(event.target.files[0]);
  event.target.value = '';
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
  if (file) openDocument(file, file.name);
});

// Users close tabs rather than quit: the bookmark file is saved whenever the page hides.
document.addEventListener('visibilitychange', () => { if (document.visibilityState === 'hidden') saveState(); });
addEventListener('pagehide', saveState);
addEventListener('resize', fitCanvas);

fitCanvas();
const requested = new URLSearchParams(location.search).get('url');
if (requested) {
  openFromUrl(requested).catch((error) => {
    showSection('start');
    element('store-message').textContent = String(error);
  });
}
