// What the first page needs, started before the rest of the page is read: the worker
// with the default program and, for a document named in the address, its head, the
// program's files from the store and, where no page of it was kept from the visit
// before, what the page draws that first page with itself: the runtime, the fonts and
// the default program, compiled. The page (hanread-page.js) takes them over. The build
// puts the store's script (hanread-store.js) and what a program needs to run
// (hanread-program.js) in front of this one.
'use strict';

const DEFAULT_PROGRAM = 'hanread';
// The files the program keeps in the store: the bookmark file and the places (where
// the worker puts them: KEPT_FILES in hanread-worker.js).
const KEPT_FILES = ['bookmark.hrb', 'places'];
// What the program reads of a document before its first page: the head in which it
// finds out the encoding, which holds the first page too.
const DOCUMENT_HEAD_BYTES = 64 * 1024;
// Where the page keeps the page last shown, with the key of its document (in
// hanread-page.js).
const KEPT_PAGE_ITEM = 'hanread-kept-page';
const RUNTIME_SCRIPT = 'hanread-runtime.js';
// The page's class while a document named in the address opens (its start section hidden).
const OPENING_CLASS = 'opening';

// The worker's name is its program: it fetches that at once.
function startWorker(program) { return new Worker('hanread-worker.js', {name: program}); }

const PARTIAL_CONTENT = 206;

// A server that answers ranges sends the head; any other, the document whole. The head
// is read as it comes ({response, bytes}), the whole document left to be read by its
// reader (bytes null).
async function fetchDocumentHead(address) {
  const response = await fetch(address, {headers: {Range: 'bytes=0-' + (DOCUMENT_HEAD_BYTES - 1)}});
  const partial = response.status === PARTIAL_CONTENT;
  return {response, bytes: partial ? new Uint8Array(await response.arrayBuffer()) : null};
}

// Only a document served beside the site: the page asks no other host for anything.
function addressServed(url) {
  const address = new URL(url, location.href);
  if (address.origin !== location.origin) throw new Error(url + ' is not served beside this page');
  return address;
}

// A script of the site, run once it is there (promised).
function loadScript(source) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = source;
    script.onload = resolve;
    script.onerror = () => reject(new Error(source + ' cannot be loaded'));
    document.head.append(script);
  });
}

// The program's files as stored now (promised).
function readKeptFiles(files) { return files.then((database) => hanreadStore.readFiles(database, KEPT_FILES)); }

// The store is opened once it is known whether it is there at all: where it is not,
// there are no files to wait for.
const filesKept = hanreadStore.filesKept();
const started = {worker: startWorker(DEFAULT_PROGRAM), url: new URLSearchParams(location.search).get('url'), head: null,
                 files: filesKept.then(() => hanreadStore.openFiles()), kept: null, runtime: null, fonts: null,
                 compiled: null};
if (started.url) {
  // The document opens at once: the page that chooses one is not laid out meanwhile.
  document.documentElement.classList.add(OPENING_CLASS);
  const kept = localStorage.getItem(KEPT_PAGE_ITEM);
  if (kept === null || !kept.includes(new URL(started.url, location.href).href)) {
    started.runtime = loadScript(RUNTIME_SCRIPT);
    started.fonts = hanreadProgram.fetchFonts();
    started.compiled = hanreadProgram.compile(DEFAULT_PROGRAM);
    // The page may not need them after all: a failure is its to see.
    [started.runtime, started.fonts, started.compiled].forEach((promise) => promise.catch(() => {}));
  }
  started.head = Promise.resolve(started.url).then((url) => fetchDocumentHead(addressServed(url)));
  started.kept = filesKept.then((kept) => (kept ? readKeptFiles(started.files) : {}));
}
