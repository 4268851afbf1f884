// What the browser edition keeps in IndexedDB, for the page and its worker alike.
//
// The kept files (the bookmark file and the places) stay in the layout of emscripten's IDBFS, in which
// earlier versions of the site kept them: one database named after the mount point,
// records keyed by path holding a mode, a time stamp and the file's bytes. The recent
// documents have a database of their own.
'use strict';

const hanreadStore = (() => {
  const FILES_DATABASE = '/store';
  const FILES_VERSION = 21;
  const FILES = 'FILE_DATA';
  const FILE_TYPE_MASK = 0o170000;
  const REGULAR_FILE = 0o100000;
  const FILE_MODE = 0o100666;
  const RECENT_DATABASE = 'hanread-recent';
  const RECENT_VERSION = 1;
  const RECENT = 'documents';

  function opened(name, version, upgrade) {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open(name, version);
      request.onupgradeneeded = () => upgrade(request.result);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  function finished(transaction) {
    return new Promise((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error);
      transaction.onabort = () => reject(transaction.error || new Error('the store refused the change'));
    });
  }

  function openFiles() {
    return opened(FILES_DATABASE, FILES_VERSION, (database) => {
      if (!database.objectStoreNames.contains(FILES)) {
        database.createObjectStore(FILES).createIndex('timestamp', 'timestamp', {unique: false});
      }
    });
  }

  // Whether the files' database is there, without making it: where it is not (the
  // first visit), that answer is quicker than opening it. Once a page has seen files
  // stored, it notes so, and the next pages open the database without asking.
  const FILES_STORED = 'hanread-files-stored';

  async function filesKept() {
    if (localStorage.getItem(FILES_STORED) !== null || !indexedDB.databases) return true;
    return (await indexedDB.databases()).some((database) => database.name === FILES_DATABASE);
  }

  function noteFilesStored() { localStorage.setItem(FILES_STORED, 'yes'); }

  function openRecent() {
    return opened(RECENT_DATABASE, RECENT_VERSION, (database) => {
      if (!database.objectStoreNames.contains(RECENT)) database.createObjectStore(RECENT, {keyPath: 'key'});
    });
  }

  // A record's file bytes, or null. An entry that is not a regular file's bytes (a
  // directory, say) counts as no file, so that the next write replaces it.
  function fileBytes(entry) {
    if (!entry || typeof entry.mode !== 'number' || (entry.mode & FILE_TYPE_MASK) !== REGULAR_FILE) return null;
    if (entry.contents instanceof ArrayBuffer) return new Uint8Array(entry.contents);
    return entry.contents instanceof Uint8Array ? entry.contents : null;
  }

  // Files by name, {name: bytes}, those there are, read in one transaction.
  async function readFiles(database, names) {
    const transaction = database.transaction(FILES, 'readonly');
    const kept = transaction.objectStore(FILES);
    const requests = names.map((name) => kept.get(FILES_DATABASE + '/' + name));
    await finished(transaction);
    const files = {};
    names.forEach((name, at) => {
      const bytes = fileBytes(requests[at].result);
      if (bytes !== null) files[name] = bytes;
    });
    return files;
  }

  // A file's bytes, or null.
  async function readFile(database, name) { return (await readFiles(database, [name]))[name] ?? null; }

  // Files, {name: bytes}, in one change. Resolves once they are on disk: a killed
  // browser keeps them.
  function writeFiles(database, files) {
    const transaction = database.transaction(FILES, 'readwrite', {durability: 'strict'});
    const kept = transaction.objectStore(FILES);
    for (const [name, bytes] of Object.entries(files)) {
      kept.put({timestamp: new Date(), mode: FILE_MODE, contents: bytes}, FILES_DATABASE + '/' + name);
    }
    return finished(transaction);
  }

  function writeFile(database, name, bytes) { return writeFiles(database, {[name]: bytes}); }

  async function recentDocuments(database) {
    const transaction = database.transaction(RECENT, 'readonly');
    const request = transaction.objectStore(RECENT).getAll();
    await finished(transaction);
    return request.result.sort((a, b) => b.lastRead - a.lastRead);
  }

  function putRecent(database, entry) {
    const transaction = database.transaction(RECENT, 'readwrite');
    transaction.objectStore(RECENT).put(entry);
    return finished(transaction);
  }

  function deleteRecent(database, key) {
    const transaction = database.transaction(RECENT, 'readwrite');
    transaction.objectStore(RECENT).delete(key);
    return finished(transaction);
  }

  // Runs write(value) for the values given, one at a time, each finished before the next
  // starts. Only the last state counts: a value given while one is being written
  // replaces any other still waiting. done(error, value) follows each write, before the
  // next starts.
  function serialWriter(write, done) {
    let busy = false;
    let waiting = null;
    const idle = [];
    function next() {
      if (waiting === null) {
        busy = false;
        idle.splice(0).forEach((resolve) => resolve());
        return;
      }
      const value = waiting.value;
      waiting = null;
      busy = true;
      write(value).then(() => done(null, value), (error) => done(error, value)).then(next);
    }
    return {
      write(value) {
        waiting = {value};
        if (!busy) next();
      },
      // A value is being written.
      busy() { return busy; },
      // Resolves once every value given so far is written.
      settled() { return busy ? new Promise((resolve) => idle.push(resolve)) : Promise.resolve(); },
    };
  }

  return {openFiles, filesKept, noteFilesStored, openRecent, readFile, readFiles, writeFile, writeFiles, recentDocuments, putRecent, deleteRecent, serialWriter};
})();
