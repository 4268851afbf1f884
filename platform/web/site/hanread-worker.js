// The worker that runs one program of the browser edition for the page. The document
// is mounted with WORKERFS, so every 2,000-byte window is a slice of the File read on
// demand; the bookmark file is kept in IndexedDB through IDBFS at /store and copied
// beside the program, where the program reads and replaces it, at start and back after
// each save.
'use strict';

const PROGRAM_DIR = '/hanread';
const DOCUMENT_DIR = '/doc';
const STORE_DIR = '/store';
const BOOKMARK_FILE = 'bookmark.hrb';
const PROGRAMS = ['hanread', 'hanread-native'];

let program = null;  // the module instance, once it is asked for
let programReady = false;  // its runtime is up: it can be asked to save
let programEnded = false;
let waitingForKey = null;
const pendingKeys = [];
let keyGivenAt = null;  // when the program was handed the key it is working on
let readTime = 0;  // milliseconds spent reading the document since then
let bytesRead = 0;  // of the document, in this run

function post(message, transfer) { self.postMessage(message, transfer || []); }

function giveKey(token, resolve) {
  keyGivenAt = performance.now();
  readTime = 0;
  resolve(token);
}

// The page side of the program's back-end (platform/web/web_backend.cpp).
const page = {
  showFrame(frame) {
    const pageTime = keyGivenAt === null ? null : performance.now() - keyGivenAt;
    keyGivenAt = null;
    post({kind: 'frame', frame, pageTime, readTime, bytesRead}, [frame.buffer]);
  },
  showStatus(status) { post({kind: 'status', status}); },
  printable(bytes) {
    return new TextDecoder().decode(bytes).replace(/[\uFFFD\p{Cc}\p{Cf}\p{Cs}\p{Cn}]/gu, '?');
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

function storePath() { return STORE_DIR + '/' + BOOKMARK_FILE; }
function programPath() { return PROGRAM_DIR + '/' + BOOKMARK_FILE; }

function exists(FS, path) { return FS.analyzePath(path).exists; }

function mountStore(FS, done) {
  FS.mkdir(STORE_DIR);
  FS.mount(FS.filesystems.IDBFS, {}, STORE_DIR);
  FS.syncfs(true, (error) => done(error));
}

function copyFile(FS, from, to) { FS.writeFile(to, FS.readFile(from)); }

// The program's bookmark file into IndexedDB; done(error) once it is stored.
function persistBookmark(done) {
  const FS = program.FS;
  if (!exists(FS, programPath())) {
    done(null);
    return;
  }
  copyFile(FS, programPath(), storePath());
  FS.syncfs(false, (error) => done(error));
}

// Every read of a slice is a round trip to the browser. musl's unbuffered fread asks for
// an empty one after each read (the second half of its readv), which WORKERFS would
// make all the same: an empty read is answered here. The time and the bytes read are
// kept for the page's figures and tests.
function readSlicesOnlyWhenAsked(FS) {
  const operations = FS.filesystems.WORKERFS.stream_ops;
  const readSlice = operations.read;
  operations.read = function (stream, buffer, offset, length, position) {
    if (length === 0) return 0;
    const started = performance.now();
    const count = readSlice.call(this, stream, buffer, offset, length, position);
    readTime += performance.now() - started;
    bytesRead += count;
    return count;
  };
}

function loadProgram(name, settings) {
  if (!PROGRAMS.includes(name)) throw new Error('no program ' + name);
  importScripts(name + '.js');
  program = settings;
  program.thisProgram = PROGRAM_DIR + '/' + name;
  program.hanreadPage = page;
  return self.createHanread(program);
}

// Runs the program on the document: its exit report and its end go to the page.
function openDocument(message) {
  loadProgram(message.program, {
    arguments: [message.name],
    print: (line) => post({kind: 'print', line}),
    printErr: (line) => post({kind: 'error', line}),
    preRun: [(module) => {
      const FS = module.FS;
      module.addRunDependency('hanread-files');
      Object.assign(module.ENV, message.settings);
      readSlicesOnlyWhenAsked(FS);
      FS.mkdir(DOCUMENT_DIR);
      FS.mount(FS.filesystems.WORKERFS, {blobs: [{name: message.name, data: message.file}]}, DOCUMENT_DIR);
      FS.chdir(DOCUMENT_DIR);
      mountStore(FS, (error) => {
        if (error) post({kind: 'error', line: 'The bookmark store cannot be read: ' + error});
        else if (exists(FS, storePath())) copyFile(FS, storePath(), programPath());
        module.removeRunDependency('hanread-files');
      });
    }],
    onRuntimeInitialized: () => { programReady = true; },
    onExit: (status) => {
      programEnded = true;
      persistBookmark(() => post({kind: 'exit', status}));
    },
  });
}

// Without a document: reads or replaces the stored bookmark file for the page.
function useStore(message) {
  loadProgram(PROGRAMS[0], {
    noInitialRun: true,
    preRun: [(module) => {
      module.addRunDependency('hanread-store');
      mountStore(module.FS, (error) => {
        module.removeRunDependency('hanread-store');
        if (error) {
          post({kind: 'store', error: String(error)});
        } else if (message.kind === 'read-bookmark') {
          const FS = module.FS;
          post({kind: 'store', bytes: exists(FS, storePath()) ? FS.readFile(storePath()) : null});
        } else {
          module.FS.writeFile(storePath(), message.bytes);
          module.FS.syncfs(false, (syncError) => post({kind: 'store', error: syncError ? String(syncError) : null}));
        }
      });
    }],
  });
}

// The page is hidden or about to close: the program saves its bookmark file as a quit
// would, and it goes to IndexedDB. A program that has ended stores its file by itself
// and says so with its exit; one still loading has shown no page and has nothing to save.
function saveState() {
  if (program === null || program.noInitialRun || programEnded) return;
  if (!programReady) {
    post({kind: 'saved', error: null});
    return;
  }
  program._web_save_state();
  persistBookmark((error) => post({kind: 'saved', error: error ? String(error) : null}));
}

// The program ends through exit(), which emscripten raises as an ExitStatus out of the
// resumed wait for a key: that is the normal end, not an error.
self.addEventListener('unhandledrejection', (event) => {
  if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
});

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'open') openDocument(message);
  else if (message.kind === 'key') pushKey(message.token);
  else if (message.kind === 'save') saveState();
  else if (message.kind === 'read-bookmark' || message.kind === 'write-bookmark') useStore(message);
};
