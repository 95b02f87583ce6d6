// Quarrow in a web page: the player, built for the browser (quarrow-page.js and .wasm beside
// this file), on a <canvas>, with the page's pointer and keys, and sound through Web Audio
// after the first click or key.
//
//   Quarrow.addFile('tune.wav', bytes);                 // before or after start
//   const stage = await Quarrow.start(canvas, {'gull.gif': 'gull.gif'}, {args: ['gull.gif']});
//   stage.events.addEventListener('exit', e => console.log(e.detail.code));
//
// See docs/web.md.
(function (global) {
  'use strict';

  const pending = new Map();  // files added before a stage started
  let current = null;

  // The page's key names as the virtual keys of the window messages.
  const namedKeys = {
    Backspace: 0x08, Tab: 0x09, Enter: 0x0D, Escape: 0x1B, ' ': 0x20, ArrowLeft: 0x25, ArrowUp: 0x26,
    ArrowRight: 0x27, ArrowDown: 0x28, Shift: 0x10, Control: 0x11, Alt: 0x12, PageUp: 0x21, PageDown: 0x22,
    End: 0x23, Home: 0x24, Insert: 0x2D, Delete: 0x2E,
  };
  function virtualKey(event) {
    if (namedKeys[event.key] !== undefined) return namedKeys[event.key];
    if (/^F([1-9]|1[0-2])$/.test(event.key)) return 0x6F + Number(event.key.slice(1));
    if (event.key.length === 1) {
      const c = event.key.toUpperCase().charCodeAt(0);
      if ((c >= 0x41 && c <= 0x5A) || (c >= 0x30 && c <= 0x39)) return c;
    }
    return 0;
  }

  function asBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (typeof data === 'string') return new TextEncoder().encode(data);
    throw new TypeError('a file is bytes (Uint8Array, ArrayBuffer) or a URL to fetch');
  }

  // A file's bytes: given, or fetched from a URL (a string or a URL object) on demand.
  async function fetched(data) {
    if (data instanceof URL || (typeof data === 'string' && !data.includes('\n'))) {
      const response = await fetch(data);
      if (!response.ok) throw new Error(`${data}: ${response.status} ${response.statusText}`);
      return new Uint8Array(await response.arrayBuffer());
    }
    return asBytes(data);
  }

  function writeFile(module, name, bytes) {
    const path = name.startsWith('/') ? name : '/' + name;
    const folder = path.slice(0, path.lastIndexOf('/'));
    if (folder) module.FS.mkdirTree(folder);
    module.FS.writeFile(path, bytes);
  }

  function scriptBase() {
    const here = document.currentScript && document.currentScript.src;
    return here ? here.slice(0, here.lastIndexOf('/') + 1) : '';
  }
  const base = typeof document !== 'undefined' ? scriptBase() : '';

  function loadProgram() {
    if (global.QuarrowModule) return Promise.resolve(global.QuarrowModule);
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = base + 'quarrow-page.js';
      script.onload = () => resolve(global.QuarrowModule);
      script.onerror = () => reject(new Error('quarrow-page.js could not be loaded'));
      document.head.appendChild(script);
    });
  }

  const Quarrow = {
    // Puts a file into the stage's memory file system (before start: kept for it).
    addFile(name, bytes) {
      if (current) writeFile(current.module, name, asBytes(bytes));
      else pending.set(name, asBytes(bytes));
    },

    // Starts the player on `canvas` with `files` ({name: bytes or URL}) and options:
    //   args: the player's arguments (default: the files' names, or none for the demo scene)
    //   env:  environment variables for it (QUARROW_AUDIO, QUARROW_SOUNDFONT...)
    // Resolves to the stage once the program runs; its `events` tell 'print', 'notice',
    // 'frame' (a frame reached the canvas) and 'exit' ({code}).
    async start(canvas, files = {}, options = {}) {
      if (current) throw new Error('a stage is already playing on this page');
      const events = new EventTarget();
      const tell = (type, detail) => events.dispatchEvent(new CustomEvent(type, {detail}));
      const bytes = new Map(pending);
      pending.clear();
      for (const [name, data] of Object.entries(files)) bytes.set(name, await fetched(data));
      const factory = await loadProgram();
      let module = null;
      const listeners = [];
      const listen = (target, type, handler, opts) => {
        target.addEventListener(type, handler, opts);
        listeners.push([target, type, handler, opts]);
      };
      const gestured = () => {
        module.quarrowGestured = true;
        for (const device of Object.values(module.quarrowAudio || {})) device.ctx.resume();
      };
      const pointer = (kind) => (event) => {
        const r = canvas.getBoundingClientRect();
        const x = Math.floor((event.clientX - r.left) * canvas.width / Math.max(r.width, 1));
        const y = Math.floor((event.clientY - r.top) * canvas.height / Math.max(r.height, 1));
        if (kind === 1) {
          gestured();
          canvas.focus();
        }
        module._quarrow_web_pointer(kind, x, y, event.button);
        if (kind !== 0) event.preventDefault();
      };
      const key = (down) => (event) => {
        gestured();
        const vk = virtualKey(event);
        if (vk) module._quarrow_web_key(down ? 1 : 0, vk, event.repeat ? 1 : 0);
        if (down && event.key.length === 1 && !event.ctrlKey && !event.metaKey) {
          const c = event.key.charCodeAt(0);
          if (c >= 0x20 && c <= 0xFF) module._quarrow_web_char(c);
        }
        if (vk || event.key.length === 1) event.preventDefault();
      };
      let ended = false;
      const finish = (code) => {
        if (ended) return;
        ended = true;
        current = null;
        config.quarrowUnlisten();
        tell('exit', {code});
      };
      const config = {
        quarrowCanvas: canvas,
        print: (line) => tell('print', {line}),
        printErr: (line) => tell('print', {line, error: true}),
        quarrowNotice: (caption, text, icon) => tell('notice', {caption, text, icon}),
        quarrowListen() {
          if (!canvas.hasAttribute('tabindex')) canvas.setAttribute('tabindex', '0');
          listen(canvas, 'pointermove', pointer(0));
          listen(canvas, 'pointerdown', pointer(1));
          listen(canvas, 'pointerup', pointer(2));
          listen(canvas, 'contextmenu', (e) => e.preventDefault());
          listen(canvas, 'keydown', key(true));
          listen(canvas, 'keyup', key(false));
          listen(document, 'visibilitychange', () => module._quarrow_web_visible(document.hidden ? 0 : 1));
          if (options.followSize && typeof ResizeObserver === 'function') {
            const observer = new ResizeObserver(() =>
              module._quarrow_web_resize(Math.round(canvas.clientWidth), Math.round(canvas.clientHeight)));
            observer.observe(canvas);
            listeners.push([observer]);
          }
        },
        quarrowUnlisten() {
          for (const [target, type, handler, opts] of listeners.splice(0)) {
            if (type) target.removeEventListener(type, handler, opts);
            else target.disconnect();
          }
        },
        locateFile: (name) => base + name,
        onExit: (code) => finish(code),
        preRun: [(m) => {
          for (const [name, value] of Object.entries(options.env || {})) m.ENV[name] = String(value);
        }],
      };
      module = await factory(config);
      for (const [name, data] of bytes) writeFile(module, name, data);
      const stage = {
        module,
        events,
        canvas,
        // A file the program wrote (a snapshot, the captured sound), as bytes.
        readFile: (name) => module.FS.readFile(name.startsWith('/') ? name : '/' + name),
        // Frames put on the canvas so far.
        get frames() { return module.quarrowFrames || 0; },
        // The Web Audio analyser the sound passes through (once a sound has started).
        get analyser() { return module.quarrowAnalyser || null; },
        close() { module._quarrow_web_close(); },
      };
      current = stage;
      const args = options.args || [...bytes.keys()];
      // The program runs until its first wait and goes on in the page's turns after it.
      setTimeout(() => {
        try {
          const code = module.callMain(args);
          // A main() that waited returns later: its value comes with the asynchronous return.
          const async = module.quarrowAsyncify;
          if (async && async.currData) {
            async.whenDone().then(finish, (e) => {
              tell('print', {line: String(e), error: true});
              finish(1);
            });
          } else {
            finish(code);
          }
        } catch (e) {
          if (e && e.name === 'ExitStatus') finish(e.status);
          else {
            tell('print', {line: String(e), error: true});
            finish(1);
          }
        }
      }, 0);
      return stage;
    },
  };

  global.Quarrow = Quarrow;
})(typeof window !== 'undefined' ? window : globalThis);
