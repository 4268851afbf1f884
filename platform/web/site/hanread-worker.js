// The worker that runs one program of the browser edition for the page. The page starts
// it as soon as it loads, named after its program: the worker fetches the fonts and the
// program, compiling it, and reads the runtime meanwhile, all before a document is
// chosen. The build puts the store's script (hanread-store.js) and what a program needs
// to run (hanread-program.js) in front of this one. The document is mounted with
// WORKERFS and read in blocks, from a File or by HTTP ranges, the blocks before and
// after the page read ahead while the reader looks at it. The program keeps its bookmark file beside itself and the place of each file in
// its state directory: the page reads both from IndexedDB for it, and after every page
// it shows, both go there.
'use strict';

const PROGRAMS = ['hanread', 'hanread-native'];
// Both programs' runtime.
const RUNTIME = 'hanread-runtime.js';
const BLOCK_SIZE = 8192;
// 128 KiB: the head in which the encoding is found out and the blocks round the page.
const CACHED_BLOCKS = 16;
const PARTIAL_CONTENT = 206;

let store = null;  // the bookmark store's database, promised
let compiled = null;  // {name, module}: the program fetched and compiled, promised
let fonts = null;  // the font files' bytes, promised
let program = null;  // the module instance, once it is asked for
let programReady = false;  // its runtime is up: it can be asked to save
let programEnded = false;
let waitingForKey = null;
const pendingKeys = [];
let keyGivenAt = null;  // when the program was handed the key it is working on
let readTime = 0;  // milliseconds spent waiting for the document since then
let bytesRead = 0;  // of the document, in this run
let keyArrived = 0;  // when the page's last key reached the worker
// The text view's grid on the page, in cells (the status row included), and the key
// word that lays the page out again for a new one.
let gridColumns = 80;
let gridRows = 24;
const GRID_CHANGED_TOKEN = '0xFF00';
let textView = false;
// The program's files last handed to the store, {files: {name: bytes}, pages, page}, with
// the count of pages sent when they were saved and the page they show first.
let handed = {files: {}, pages: 0, page: null};
let filesWriter = null;
let pagesSent = 0;
// A page shown while a write was in flight, saved once that write ends: only the last of
// the pages shown meanwhile would be written anyway.
let savePending = false;
// The page view's page last shown goes to the page with the files stored: a program
// opening the document with those files shows that page first. Only pages reached by
// turning pages (or quitting) are such: a search marks its matches on every page after,
// and a prompt line is drawn over the page.
const PAGE_TURNS = new Set(['down', 'space', 'enter', 'up', 'home', 'pgdn', 'pgup', 'end', 'esc', 'q']);
// What went to the page is handed over: the page view's page last shown is copied into
// buffers of its own, reused from page to page, and copied out only when it is saved.
const shownPage = {frame: new Uint8Array(0), text: new Uint32Array(0), words: 0, shown: false};
let shownOf = null;  // {key, size, version}: the page's key of program, settings and document
let onlyPagesTurned = true;
let statusShown = '';

function post(message, transfer) { self.postMessage(message, transfer || []); }

// A program at work (a long search) looks for keys between its steps; the page's keys
// reach this worker only when it yields to the browser, which it does at most this often.
const YIELD_INTERVAL_MS = 5;
let lastYield = 0;
const yieldChannel = new MessageChannel();
let yieldEnded = null;
yieldChannel.port1.onmessage = () => {
  lastYield = performance.now();
  yieldEnded();
};

function noteKeyGiven(token) {
  if (!PAGE_TURNS.has(token)) onlyPagesTurned = false;
}

function giveKey(token, resolve) {
  noteKeyGiven(token);
  keyGivenAt = performance.now();
  readTime = 0;
  resolve(token);
}

function sameBytes(a, b) {
  if (a === null || b === null || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The program's kept files as its saves wrote them since they were last kept, by name.
const KEPT_NAMES = new Map(hanreadProgram.KEPT_FILES.map((name) => [hanreadProgram.keptPath(name), name]));
let written = {};

// The program's files, as it saved them, to the store, all in one write when one has
// changed: one write at a time. Unchanged, they stand for the pages sent so far once
// the write of the same bytes has ended.
function keepFiles() {
  const files = Object.assign({}, handed.files, written);
  const changed = Object.entries(written).some(([name, bytes]) => !sameBytes(bytes, handed.files[name] ?? null));
  written = {};
  savePending = false;
  const page = shownPage.shown && onlyPagesTurned
    ? Object.assign({status: statusShown, frame: shownPage.frame.slice(), text: shownPage.text.slice(0, shownPage.words)}, shownOf)
    : null;
  if (!changed) {
    Object.assign(handed, {pages: pagesSent, page});
    if (!filesWriter.busy()) post({kind: 'stored', pages: pagesSent, kept: handed});
    return;
  }
  handed = {files, pages: pagesSent, page};
  filesWriter.write(handed);
}

function programWaits() { return programReady && !programEnded && waitingForKey !== null; }

// The program saves as a quit would, while it waits for a key, and the files go to the store.
function saveNow() {
  program._web_save_state();
  keepFiles();
}

// The status of the page goes with its frame, in one message; a status without a new
// frame (a key that changed nothing) follows on its own as the program waits.
let pendingStatus = null;

function sendPendingStatus() {
  if (pendingStatus === null) return;
  post({kind: 'status', status: pendingStatus});
  pendingStatus = null;
}

// The frame and the page's text as the back-end packed them go to the page as they are
// (their buffers handed over, not copied): it unpacks the text after the paint.
function sendPage(kind, contents) {
  const pageTime = keyGivenAt === null ? null : performance.now() - keyGivenAt;
  keyGivenAt = null;
  const status = pendingStatus;
  pendingStatus = null;
  pagesSent += 1;
  post(Object.assign({kind, status, pageTime, readTime, bytesRead, keyArrived,
                      postedAt: performance.timeOrigin + performance.now()}, contents),
       [contents.frame, contents.text].filter((words) => words).map((words) => words.buffer));
}

// The page side of the program's back-end (platform/web/web_backend.cpp).
const page = {
  showFrame(frame, text) {
    if (shownPage.frame.length !== frame.length) shownPage.frame = new Uint8Array(frame.length);
    if (shownPage.text.length < text.length) shownPage.text = new Uint32Array(text.length);
    shownPage.frame.set(frame);
    shownPage.text.set(text);
    Object.assign(shownPage, {words: text.length, shown: true});
    sendPage('frame', {frame, text});
  },
  showGrid(text, name, share, prompt) {
    shownPage.shown = false;
    sendPage('grid', {text, name, share, prompt});
  },
  gridSize() { return hanreadProgram.gridSize({columns: gridColumns, rows: gridRows}); },
  // Whether the program is to save the page it shows before it waits for a key: not
  // while a write is in flight.
  saveDue() {
    sendPendingStatus();
    savePending = filesWriter.busy();
    return !savePending;
  },
  pageSaved() { keepFiles(); },
  fileWritten(path, bytes) {
    const name = KEPT_NAMES.get(path);
    if (name !== undefined) written[name] = bytes;
  },
  showStatus(status) {
    pendingStatus = status;
    statusShown = status;
  },
  printable: hanreadProgram.printable,
  yieldDue() { return pendingKeys.length === 0 && performance.now() - lastYield >= YIELD_INTERVAL_MS; },
  // Every message the page sent meanwhile is taken in before the program goes on.
  yieldToPage() {
    return new Promise((resolve) => {
      yieldEnded = resolve;
      yieldChannel.port2.postMessage(null);
    });
  },
  takeKey() {
    if (pendingKeys.length === 0) return null;
    noteKeyGiven(pendingKeys[0]);
    return pendingKeys.shift();
  },
  nextKey() {
    return new Promise((resolve) => {
      if (pendingKeys.length > 0) giveKey(pendingKeys.shift(), resolve);
      else waitingForKey = resolve;
    });
  },
};

function pushKey(token) {
  if (waitingForKey === null) {
    pendingKeys.push(token);
    return;
  }
  const resolve = waitingForKey;
  waitingForKey = null;
  giveKey(token, resolve);
}

// Where the document's bytes come from: a File (or Blob), or a URL of a server that
// answers ranges. Each can be read at once (the program waits) or ahead (it does not).
function fileSource(file) {
  const reader = new FileReaderSync();
  return {
    size: file.size,
    readNow: (start, end) => new Uint8Array(reader.readAsArrayBuffer(file.slice(start, end))),
    readAhead: async (start, end) => new Uint8Array(await file.slice(start, end).arrayBuffer()),
  };
}

function rangeHeader(start, end) { return 'bytes=' + start + '-' + (end - 1); }

// The page hands over the head of the document it has read already.
function urlSource(url, size, head) {
  const refused = (status) => new Error(url + ' answered ' + status + ' to a range');
  for (let index = 0; head && (index + 1) * BLOCK_SIZE <= head.length; ++index) {
    keepBlock(index, head.subarray(index * BLOCK_SIZE, (index + 1) * BLOCK_SIZE));
  }
  if (head && head.length === size && size % BLOCK_SIZE !== 0) {
    const last = Math.floor(size / BLOCK_SIZE);
    keepBlock(last, head.subarray(last * BLOCK_SIZE));
  }
  return {
    size,
    readNow: (start, end) => {
      const request = new XMLHttpRequest();
      request.open('GET', url, false);
      request.responseType = 'arraybuffer';
      request.setRequestHeader('Range', rangeHeader(start, end));
      request.send();
      if (request.status !== PARTIAL_CONTENT) throw refused(request.status);
      return new Uint8Array(request.response);
    },
    readAhead: async (start, end) => {
      const response = await fetch(url, {headers: {Range: rangeHeader(start, end)}});
      if (response.status !== PARTIAL_CONTENT) throw refused(response.status);
      return new Uint8Array(await response.arrayBuffer());
    },
  };
}

// The document's blocks last used, the oldest dropped first: memory stays flat
// whatever the document's size.
const blocks = new Map();
const blocksAhead = new Set();

function keepBlock(index, bytes) {
  blocks.delete(index);
  blocks.set(index, bytes);
  bytesRead += bytes.length;
  while (blocks.size > CACHED_BLOCKS) blocks.delete(blocks.keys().next().value);
}

function blockEnd(source, index) { return Math.min((index + 1) * BLOCK_SIZE, source.size); }

// The program waits for these bytes.
function readWhileWaiting(source, start, end) {
  const started = performance.now();
  const bytes = source.readNow(start, end);
  readTime += performance.now() - started;
  return bytes;
}

// Blocks first to last, the missing ones read in one go.
function readBlocks(source, first, last) {
  let missingFrom = first;
  while (missingFrom <= last && blocks.has(missingFrom)) ++missingFrom;
  let missingTo = last;
  while (missingTo >= missingFrom && blocks.has(missingTo)) --missingTo;
  if (missingFrom <= missingTo) {
    const bytes = readWhileWaiting(source, missingFrom * BLOCK_SIZE, blockEnd(source, missingTo));
    for (let index = missingFrom; index <= missingTo; ++index) {
      keepBlock(index, bytes.subarray((index - missingFrom) * BLOCK_SIZE, blockEnd(source, index) - missingFrom * BLOCK_SIZE));
    }
  }
  for (let index = first; index <= last; ++index) {
    const bytes = blocks.get(index);
    blocks.delete(index);
    blocks.set(index, bytes);
  }
}

function readAhead(source, index) {
  if (index < 0 || index * BLOCK_SIZE >= source.size || blocks.has(index) || blocksAhead.has(index)) return;
  blocksAhead.add(index);
  source.readAhead(index * BLOCK_SIZE, blockEnd(source, index)).then((bytes) => {
    if (!blocks.has(index)) keepBlock(index, bytes);
  }, () => {}).finally(() => blocksAhead.delete(index));
}

// Every read of the document goes through the blocks. (musl's unbuffered fread asks for
// an empty read after each one, the second half of its readv: answered at once.)
function readThroughBlocks(source) {
  return (stream, buffer, offset, length, position) => {
    const end = Math.min(position + length, source.size);
    if (length === 0 || position >= end) return 0;
    const first = Math.floor(position / BLOCK_SIZE);
    const last = Math.floor((end - 1) / BLOCK_SIZE);
    // A read of more than the blocks kept (a search's) is not kept: it would push out
    // the blocks round the page and then its own first ones.
    if (last - first >= CACHED_BLOCKS) {
      const bytes = readWhileWaiting(source, position, end);
      bytesRead += bytes.length;
      buffer.set(bytes, offset);
      return bytes.length;
    }
    readBlocks(source, first, last);
    for (let index = first, at = offset; index <= last; ++index) {
      const block = blocks.get(index);
      const from = Math.max(position - index * BLOCK_SIZE, 0);
      const to = Math.min(end - index * BLOCK_SIZE, block.length);
      buffer.set(block.subarray(from, to), at);
      at += to - from;
    }
    readAhead(source, first - 1);
    readAhead(source, last + 1);
    return end - position;
  };
}

// Fetches the fonts and the program, compiling it, then reads the runtime: the
// downloads go on meanwhile.
function prepare(name) {
  if (!PROGRAMS.includes(name)) throw new Error('no program ' + name);
  if (fonts === null) fonts = hanreadProgram.fetchFonts();
  if (compiled === null || compiled.name !== name) compiled = {name, module: hanreadProgram.compile(name)};
  if (self.createHanread === undefined) importScripts(RUNTIME);
}

// The fonts beside the program, where it looks for them.
function placeFonts(FS) {
  return fonts.then((files) => hanreadProgram.placeFonts(FS, files),
                    (error) => post({kind: 'error', line: 'The fonts cannot be fetched: ' + error}));
}

// The store is opened for the first write, after the first page: on a first visit,
// making it is work the first page would wait behind.
function openStore() {
  if (store === null) store = hanreadStore.openFiles();
  return store;
}

// The writer that stores the program's files, which the page read from the store: a
// store that could not be read is not written either.
function startWriter(message) {
  if (message.keptError) {
    post({kind: 'error', line: 'The bookmark store cannot be read: ' + message.keptError});
    filesWriter = hanreadStore.serialWriter(() => Promise.resolve(), () => {});
    return;
  }
  filesWriter = hanreadStore.serialWriter((kept) => openStore().then((database) => hanreadStore.writeFiles(database, kept.files)),
                                          reportStored);
  handed = {files: Object.assign({}, message.kept), pages: 0, page: null};
}

function loadProgram(name, settings) {
  prepare(name);
  program = settings;
  return hanreadProgram.start(name, compiled.module, settings, page);
}

// The page waiting to be saved is saved first: unchanged, the pages it stands for are
// those the write just ended holds.
function reportStored(error, kept) {
  if (savePending && programWaits()) saveNow();
  if (error) post({kind: 'error', line: 'The bookmark file cannot be stored: ' + error});
  post({kind: 'stored', pages: kept.pages, kept: error ? null : kept});
}

// A new grid lays the text view's page out again.
function setGrid(grid) {
  if (grid.columns === gridColumns && grid.rows === gridRows) return;
  gridColumns = grid.columns;
  gridRows = grid.rows;
  if (textView && programReady && !programEnded) pushKey(GRID_CHANGED_TOKEN);
}

// Runs the program on the document: its exit report and its end go to the page.
function openDocument(message) {
  textView = message.settings.HANREAD_VIEW === 'text';
  shownOf = message.pageOf;
  if (message.grid) setGrid(message.grid);
  const source = message.url ? urlSource(message.url, message.size, message.head) : fileSource(message.file);
  loadProgram(message.program, {
    arguments: [message.name],
    print: (line) => post({kind: 'print', line}),
    printErr: (line) => post({kind: 'error', line}),
    preRun: [(module) => {
      module.addRunDependency('hanread-files');
      hanreadProgram.placeDocument(module, message, source.size, readThroughBlocks(source));
      startWriter(message);
      placeFonts(module.FS).finally(() => module.removeRunDependency('hanread-files'));
    }],
    onRuntimeInitialized: () => { programReady = true; },
    onExit: (status) => {
      programEnded = true;
      keepFiles();
      filesWriter.settled().then(() => post({kind: 'exit', status}));
    },
  });
}

// The page wants every place shown so far stored (it is about to end this worker): the
// program saves as a quit would, and the writes finish. One still loading has shown no
// page and has nothing to save.
function saveState() {
  if (!programReady || programEnded) {
    if (!programEnded) post({kind: 'saved'});
    return;
  }
  saveNow();
  filesWriter.settled().then(() => post({kind: 'saved'}));
}

// The program ends through exit(), which emscripten raises as an ExitStatus out of the
// resumed wait for a key: that is the normal end, not an error.
self.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

prepare(self.name);

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'open') openDocument(message);
  else if (message.kind === 'key') {
    keyArrived = performance.timeOrigin + performance.now();
    pushKey(message.token);
  } else if (message.kind === 'grid') setGrid(message.grid);
  else if (message.kind === 'save') saveState();
};
