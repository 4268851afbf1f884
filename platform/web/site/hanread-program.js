// What a program of the browser edition needs to run, in its worker and, for the first
// page of a document, on the page itself: the file system in which it finds its fonts,
// its files and the document, and the module instance of the compiled program. The
// build puts this script in front of the worker's and the page's start script.
'use strict';

const hanreadProgram = (() => {
  const PROGRAM_DIR = '/hanread';
  const DOCUMENT_DIR = '/doc';
  // The files the program keeps, by their names in the store: the bookmark file beside
  // the program, the places in the state directory it is given.
  const STATE_HOME = '/state';
  const KEPT_FILES = {'bookmark.hrb': PROGRAM_DIR, 'places': STATE_HOME + '/hanread'};
  // The font files that both programs read beside themselves.
  const FONTS = ['eng6x12.fnt', 'kor10x12.fnt', 'ksx1001.fnt'];
  const GRID_COLUMNS_FACTOR = 65536;
  // WORKERFS refuses a readlink of its files (EPERM) where a file system says they are
  // no link (EINVAL): realpath, which asks it of every part of a path, would fail, and
  // the program knows each file's place by its real path.
  const NO_LINK = 28;  // EINVAL in emscripten's numbering
  // The program keeps each file's place by the file's path: a document lies in a
  // directory named after what tells it from others of its name (the page's key of it),
  // in parts no longer than a file name may be.
  const NAME_MAX = 255;

  function documentDirectory(identity) {
    if (!identity) return DOCUMENT_DIR;
    const name = encodeURIComponent(identity);
    const parts = [];
    for (let at = 0; at < name.length; at += NAME_MAX) parts.push(name.slice(at, at + NAME_MAX));
    return DOCUMENT_DIR + '/' + parts.join('/');
  }

  // The settings, the document (of size bytes, every read of it through read, with
  // WORKERFS's stream read's arguments) and the program's files as the page read them
  // from the store (open's message), where the program looks for them. WORKERFS's own
  // reader is never used, so none is made (a page has no FileReaderSync).
  function placeDocument(module, message, size, read) {
    const FS = module.FS;
    Object.assign(module.ENV, message.settings, {XDG_STATE_HOME: STATE_HOME});
    const workerfs = FS.filesystems.WORKERFS;
    workerfs.reader = workerfs.reader || {};
    workerfs.stream_ops.read = read;
    workerfs.node_ops.readlink = () => { throw new FS.ErrnoError(NO_LINK); };
    const directory = documentDirectory(message.identity);
    FS.mkdirTree(directory);
    FS.mount(workerfs, {blobs: [{name: message.name, data: {size}}]}, directory);
    FS.chdir(directory);
    FS.mkdir(PROGRAM_DIR);
    for (const [name, bytes] of Object.entries(message.kept || {})) {
      if (KEPT_FILES[name] === undefined) continue;
      FS.mkdirTree(KEPT_FILES[name]);
      FS.writeFile(keptPath(name), bytes);
    }
  }

  function keptPath(name) { return KEPT_FILES[name] + '/' + name; }

  function fetchBytes(name) {
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(name + ' answered ' + response.status);
      return response.arrayBuffer();
    }).then((bytes) => new Uint8Array(bytes));
  }

  // The font files' bytes, in the order of FONTS, promised.
  function fetchFonts() { return Promise.all(FONTS.map(fetchBytes)); }

  // The fonts beside the program, where it looks for them.
  function placeFonts(FS, fonts) { fonts.forEach((bytes, at) => FS.writeFile(PROGRAM_DIR + '/' + FONTS[at], bytes)); }

  async function compile(name) {
    const response = fetch(name + '.wasm');
    try {
      return await WebAssembly.compileStreaming(response);
    } catch (error) {
      // A server that does not call it application/wasm.
      return WebAssembly.compile(await (await fetch(name + '.wasm')).arrayBuffer());
    }
  }

  // The program name, run on the compiled module (promised) with the runtime's settings
  // and the page side of its back-end (platform/web/web_backend.cpp).
  function start(name, compiled, settings, page) {
    settings.thisProgram = PROGRAM_DIR + '/' + name;
    settings.hanreadPage = page;
    settings.instantiateWasm = (imports, receive) => {
      compiled.then((wasm) => WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm)));
      return {};
    };
    return createHanread(settings);
  }

  function gridSize(grid) { return grid.columns * GRID_COLUMNS_FACTOR + grid.rows; }

  function printable(bytes) {
    return new TextDecoder().decode(bytes).replace(/[\uFFFD\p{Cc}\p{Cf}\p{Cs}\p{Cn}]/gu, '?');
  }

  return {KEPT_FILES: Object.keys(KEPT_FILES), keptPath, placeDocument, fetchFonts, placeFonts, compile, start, gridSize,
          printable};
})();
