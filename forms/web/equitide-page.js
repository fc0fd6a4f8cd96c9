// The page's side of the program: an element for each control the program
// makes, the picture copied into its canvas when the program asks, and the
// pointer, the viewport's size and the page's focus reported back. Where the
// mouse goes is decided by the program, by the same rules as on the desktop;
// the page only reports what happened and where.
'use strict';

var Module = (function () {
  const FormKind = 0, PanelKind = 1, ImageKind = 2;
  const caption = document.getElementById('caption');
  const errorDialog = document.getElementById('error');
  const surfaces = new Map(); // number -> { kind, element }
  let paintPending = new Set();
  let frameRequested = false;
  let resolveReady;
  const ready = new Promise(function (resolve) { resolveReady = resolve; });
  let firstPicture = true;
  let shownTitle = null, pendingTitle = null;

  // The colours of the panel and its bevels.
  const windowColour = '#efefef', light = '#ffffff', dark = '#a0a0a0';

  const page = {
    create: function (id, kind, parent) {
      const element = document.createElement(kind === ImageKind ? 'canvas' : 'div');
      element.style.display = 'none';
      if (kind === ImageKind) {
        element.width = 0;
        element.height = 0;
        element.setAttribute('role', 'img');
        element.setAttribute('aria-label', pictureName(document.title));
      }
      if (kind === FormKind) {
        element.style.position = 'absolute';
        document.body.appendChild(element);
      } else {
        const owner = surfaces.get(parent);
        (owner ? owner.element : document.body).appendChild(element);
      }
      surfaces.set(id, { kind: kind, element: element });
    },
    destroy: function (id) {
      const surface = surfaces.get(id);
      if (surface) {
        surface.element.remove();
        surfaces.delete(id);
      }
    },
    // A form fills the page below the caption; its own place is the
    // desktop's.
    place: function (id, left, top, width, height) {
      const surface = surfaces.get(id);
      if (!surface || surface.kind === FormKind)
        return;
      const style = surface.element.style;
      style.left = left + 'px';
      style.top = top + 'px';
      style.width = width + 'px';
      style.height = height + 'px';
      if (surface.kind === ImageKind)
        sizeCanvas(surface, width, height);
    },
    show: function (id, name, outer, inner) {
      const surface = surfaces.get(id);
      if (!surface)
        return;
      const element = surface.element;
      element.id = name;
      element.style.display = '';
      if (surface.kind === PanelKind) {
        element.style.background = windowColour;
        element.style.boxShadow = bevels(outer, inner);
      }
      if (surface.kind === FormKind)
        listen(element);
    },
    requestPaint: function (id) {
      paintPending.add(id);
      requestFrame();
    },
    // rects: null for the whole canvas, else what changed, four numbers
    // (left, top, right, bottom) for each rectangle.
    putPixels: function (id, pixels, width, height, rects) {
      const surface = surfaces.get(id);
      if (!surface)
        return;
      // A canvas the browser could not make as large as the picture shows
      // nothing; the page says so once, and the program goes on. A message
      // already open (the program's own, about the same size) says enough.
      if (surface.broken) {
        if (!surface.reported) {
          surface.reported = true;
          if (!errorDialog.open)
            page.showError('Der Browser kann kein Bild von ' + surface.element.width + ' x '
                           + surface.element.height + ' Pixeln zeigen.');
        }
        return;
      }
      const canvas = surface.element;
      const context = canvas.getContext('2d');
      const image = width > 0 && height > 0 ? new ImageData(pixels, width, height) : null;
      // The bitmap is shown unstretched from the top left; the rest of the
      // control shows the panel's colour.
      context.fillStyle = windowColour;
      const put = function (left, top, right, bottom) {
        right = Math.min(right, canvas.width);
        bottom = Math.min(bottom, canvas.height);
        if (image && left < width && top < height)
          context.putImageData(image, 0, 0, left, top, Math.min(right, width) - left, Math.min(bottom, height) - top);
        if (right > width)
          context.fillRect(Math.max(left, width), top, right - Math.max(left, width), bottom - top);
        if (bottom > height && left < Math.min(right, width))
          context.fillRect(left, Math.max(top, height), Math.min(right, width) - left, bottom - Math.max(top, height));
      };
      if (!rects) {
        put(0, 0, canvas.width, canvas.height);
      } else {
        for (let i = 0; i + 3 < rects.length; i += 4)
          put(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
      }
      if (firstPicture && width > 0) {
        firstPicture = false;
        resolveReady();
      }
    },
    // The scene ends every drawing by setting the caption; the form's own
    // caption from its definition is no drawing.
    // Every drawing sets the caption, and a drag draws more often than the
    // browser shows frames: the document takes the caption at the next
    // frame, with the picture, and only when its text changed, since
    // setting the title reaches the browser's own window each time.
    setTitle: function (text, drawn) {
      pendingTitle = text;
      requestFrame();
      if (drawn)
        api.draws++;
    },
    showError: function (text) {
      document.getElementById('error-text').textContent = text;
      if (!errorDialog.open)
        errorDialog.showModal();
    },
    // The program could not have a bitmap of the size the picture asked for.
    showNoBitmap: function (width, height) {
      page.showError('Nicht genug Speicher für ein Bild von ' + width + ' x ' + height + ' Pixeln.');
    },
    clientWidth: function () { return window.innerWidth; },
    clientHeight: function () { return Math.max(window.innerHeight - caption.offsetHeight, 0); },
  };

  // What a screen reader says of the picture: what it shows, and the range
  // once the caption names it.
  function pictureName(title) {
    return 'Erde, Mond und Sonne' + (title.startsWith('Tidenhub') ? ', ' + title : '');
  }

  // Sizes an image's canvas. Past the browser's limits (its largest side,
  // its largest area, its memory) the browser keeps the element but gives
  // it no pixels, and says nothing (Chromium) or fails the read (Firefox):
  // one pixel written and read back tells.
  // Such a canvas stays blank even at a size that fits, so the next size
  // gets a new element. Every browser has canvases of up to 4096 x 4096
  // pixels (iOS's smallest limit, its area): those are not read back, since
  // a read-back can move the canvas out of the graphics card's memory.
  // Larger ones are, on the canvas itself: only it tells whether its own
  // pixels exist, and a second canvas of the size would cost as much again.
  const SureSide = 4096, SureArea = 4096 * 4096;
  function sizeCanvas(surface, width, height) {
    let canvas = surface.element;
    if (canvas.width === width && canvas.height === height)
      return;
    if (surface.broken) {
      const fresh = document.createElement('canvas');
      for (const name of ['id', 'style', 'role', 'aria-label'])
        if (canvas.hasAttribute(name))
          fresh.setAttribute(name, canvas.getAttribute(name));
      canvas.replaceWith(fresh);
      surface.element = canvas = fresh;
    }
    canvas.width = width;
    canvas.height = height;
    surface.broken = false;
    surface.reported = false;
    if (width === 0 || height === 0 || (width <= SureSide && height <= SureSide && width * height <= SureArea))
      return;
    const context = canvas.getContext('2d');
    let works = false;
    if (context !== null && !(context.isContextLost && context.isContextLost())) {
      context.fillStyle = '#000000';
      context.fillRect(0, 0, 1, 1);
      try {
        works = context.getImageData(0, 0, 1, 1).data[3] === 255;
      } catch (error) {
        works = false;
      }
    }
    surface.broken = !works;
  }

  // A bevel as the desktop draws it: 1 pixel light above and left and dark
  // below and right when raised, the other way round when lowered; the
  // outer ring on the edge, the inner one inside it.
  function bevels(outer, inner) {
    const Raised = 2, Lowered = 1;
    const rings = [];
    const ring = function (cut, width) {
      if (cut !== Raised && cut !== Lowered)
        return;
      const topLeft = cut === Raised ? light : dark;
      const bottomRight = cut === Raised ? dark : light;
      rings.push('inset ' + width + 'px ' + width + 'px 0 0 ' + topLeft);
      rings.push('inset -' + width + 'px -' + width + 'px 0 0 ' + bottomRight);
    };
    ring(outer, 1);
    ring(inner, outer === Raised || outer === Lowered ? 2 : 1);
    return rings.join(', ');
  }

  function requestFrame() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(paint);
    }
  }

  function showTitle() {
    if (pendingTitle === null || pendingTitle === shownTitle)
      return;
    const text = pendingTitle;
    shownTitle = text;
    document.title = text;
    caption.textContent = text;
    for (const surface of surfaces.values())
      if (surface.kind === ImageKind)
        surface.element.setAttribute('aria-label', pictureName(text));
  }

  function paint() {
    frameRequested = false;
    showTitle();
    const ids = paintPending;
    paintPending = new Set();
    for (const id of ids) {
      const surface = surfaces.get(id);
      if (surface && surface.kind === ImageKind)
        Module._equitide_paint(id);
    }
  }

  // The pointer, in pixels of the form's client area. Every pointer is
  // captured by the form while a button is down, so that the program hears
  // of moves and releases outside the page and decides itself which of them
  // count (only a left press holds the mouse; see the forms library).
  const Press = 0, DoubleClick = 1, Release = 2, Move = 3;
  const ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64;
  // The desktop's double-click: the same button again within less than
  // 400 ms, the pointer never more than 5 pixels from the first press in
  // between; a third press starts afresh. Where the browser counts the
  // clicks itself by the system's settings and says so on the press
  // (UIEvent.detail: WebKit does; Chromium and Firefox give their count only
  // to the mouse events, which the page's pressed pointer suppresses), every
  // second click of its count is the double-click, within the system's time;
  // the pointer's way in between still counts by the 5 pixels.
  const DoubleClickTime = 400, DoubleClickDistance = 5;
  let lastPress = null;

  function buttonOf(browserButton) {
    switch (browserButton) {
      case 0: return 0; // left, or a finger or pen touching
      case 2: return 1; // right
      case 1: return 2; // middle
      default: return -1;
    }
  }

  function shiftOf(event, extra) {
    let flags = extra;
    if (event.shiftKey) flags |= ssShift;
    if (event.altKey) flags |= ssAlt;
    if (event.ctrlKey) flags |= ssCtrl;
    if (event.buttons & 1) flags |= ssLeft;
    if (event.buttons & 2) flags |= ssRight;
    if (event.buttons & 4) flags |= ssMiddle;
    return flags;
  }

  // The CSS pixel drawn at the device pixel under a position in the page.
  // The pointer stands on a whole device pixel; where a CSS pixel is not a
  // whole number of device pixels, the browser shows each device pixel as
  // the CSS pixel under its centre (the lower one where the centre lies on
  // the border between two), so a press acts on what is drawn where it
  // happens, as on the desktop at a scale factor. The browser hands the
  // position over in single precision: a device pixel's own corner can come
  // back a few thousandths short of it far from the origin.
  function drawnPixel(position) {
    const ratio = window.devicePixelRatio || 1;
    const device = Math.floor(position * ratio + 0.01);
    return Math.ceil((device + 0.5) / ratio) - 1;
  }

  // Where the pointer was and which buttons were down when the program last
  // heard of it.
  let lastReported = null;

  function report(element, event, input, button) {
    // While the message is open the program gets no mouse, as the desktop's
    // window under its message box; the pointer still captured by the form
    // would bring it moves and the release.
    if (errorDialog.open)
      return;
    lastReported = { x: event.clientX, y: event.clientY, buttons: event.buttons };
    const area = element.getBoundingClientRect();
    Module._equitide_mouse(input, button, shiftOf(event, input === DoubleClick ? ssDouble : 0),
                           drawnPixel(event.clientX) - area.left, drawnPixel(event.clientY) - area.top);
  }

  function near(event, press) {
    return Math.abs(event.clientX - press.x) <= DoubleClickDistance
           && Math.abs(event.clientY - press.y) <= DoubleClickDistance;
  }

  function pressed(element, event, button) {
    const now = event.timeStamp;
    const counted = event.detail > 0;
    const double = lastPress !== null && lastPress.button === button
                   && (counted ? event.detail % 2 === 0 : now - lastPress.time < DoubleClickTime && near(event, lastPress));
    lastPress = double ? null : { button: button, time: now, x: event.clientX, y: event.clientY };
    report(element, event, double ? DoubleClick : Press, button);
  }

  function listen(element) {
    element.addEventListener('pointerdown', function (event) {
      if (!event.isPrimary)
        return;
      event.preventDefault();
      const button = buttonOf(event.button);
      if (button < 0)
        return;
      element.setPointerCapture(event.pointerId);
      pressed(element, event, button);
    });
    element.addEventListener('pointerup', function (event) {
      if (!event.isPrimary)
        return;
      const button = buttonOf(event.button);
      if (button >= 0)
        report(element, event, Release, button);
    });
    element.addEventListener('pointermove', function (event) {
      if (!event.isPrimary)
        return;
      // A button pressed or released while another is held comes as a move
      // that names it; one the program does not know (back, forward) is
      // not reported at all, as on the desktop.
      const button = buttonOf(event.button);
      // WebKit names a button in plain moves too, while another is held (a
      // move of a left drag with the right held comes as left, buttons 3):
      // a button that is held as it was before is neither pressed nor
      // released, and the move is a move.
      const bit = button < 0 ? 0 : [1, 2, 4][button];
      const changed = lastReported === null || ((event.buttons ^ lastReported.buttons) & bit) !== 0;
      if (event.button >= 0 && (button < 0 || changed)) {
        if (button < 0)
          return;
        const down = (event.buttons & bit) !== 0;
        if (down)
          pressed(element, event, button);
        else
          report(element, event, Release, button);
        return;
      }
      // A move that leaves the pointer where it was, with the same buttons,
      // is no move: a window system reports none. Browsers send such moves
      // (WebKit each move twice as the pointer crosses the window's edge).
      if (lastReported !== null && event.clientX === lastReported.x && event.clientY === lastReported.y
          && event.buttons === lastReported.buttons)
        return;
      // Once the pointer has gone further from the press, the next press
      // starts afresh, even back at the same place.
      if (lastPress !== null && !near(event, lastPress))
        lastPress = null;
      report(element, event, Move, 0);
    });
    // A touch the browser takes over (a scroll, a gesture) ends like a lost
    // window: the button is let go where nobody sees it.
    element.addEventListener('pointercancel', function (event) {
      if (event.isPrimary)
        Module._equitide_blur();
    });
    element.addEventListener('contextmenu', function (event) { event.preventDefault(); });
    // The mouse's back and forward buttons mean nothing to the program, as
    // on the desktop; the browser would leave the page on their release.
    for (const type of ['mouseup', 'pointerup', 'auxclick']) {
      element.addEventListener(type, function (event) {
        if (event.button === 3 || event.button === 4)
          event.preventDefault();
      });
    }
    // No middle-button scrolling, no text selection by dragging.
    element.addEventListener('mousedown', function (event) { event.preventDefault(); });
  }

  window.addEventListener('blur', function () {
    if (Module.calledRun)
      Module._equitide_blur();
  });
  window.addEventListener('resize', function () {
    if (Module.calledRun)
      Module._equitide_resize(page.clientWidth(), page.clientHeight());
  });

  function ranges(count, fill) {
    const bytes = count * 4;
    const at = Module._malloc(bytes);
    if (at === 0)
      throw new Error('not enough memory for ' + count + ' ranges');
    try {
      const got = fill(at);
      return Array.from(new Int32Array(Module.HEAPU8.buffer, at, got));
    } finally {
      Module._free(at);
    }
  }

  const api = {
    ready: ready,
    draws: 0,
    sweepRanges: function (steps) {
      return ranges(steps + 1, function (at) { return Module._equitide_sweep_ranges(steps, at); });
    },
    pointerRanges: function (width, height) {
      return ranges(width * height, function (at) { return Module._equitide_pointer_ranges(width, height, at); });
    },
    // For the tests: the Sun angle, and the picture's bitmap and canvas as
    // bytes (red, green, blue, alpha), each width x height.
    sunAngle: function () { return Module._equitide_sun_angle(); },
    picturePixels: function () {
      const canvas = document.getElementById('ImgDisplay');
      const at = Module._equitide_picture_pixels();
      const bytes = canvas.width * canvas.height * 4;
      return {
        width: canvas.width,
        height: canvas.height,
        bitmap: at ? new Uint8Array(Module.HEAPU8.buffer, at, bytes).slice() : null,
        shown: canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data,
      };
    },
    // For the benchmarks: the scene drawn n times, and what the next frame
    // would show (every picture, the caption) put into the page now.
    drawScene: function (n) { return Module._equitide_draw_scene(n); },
    fill: function (n) { return Module._equitide_fill(n); },
    paintNow: function () {
      showTitle();
      for (const [id, surface] of surfaces)
        if (surface.kind === ImageKind)
          Module._equitide_paint(id);
    },
  };
  window.equitide = api;

  // The program could not start (no WebAssembly in this browser, or the
  // folder's page opened as a file, from which browsers load no separate
  // WebAssembly; the one-file page carries its own inside).
  const fromDisk = location.protocol === 'file:' && !self.equitideOneFile;
  const noWebAssembly = typeof WebAssembly !== 'object';
  // A browser without WebAssembly, or one whose WebAssembly lacks what the
  // program is built with (its compiler or linker refuses the module), is
  // too old for the page: the user is told so in German, and the engine's
  // own words, for whoever looks into the console, go there.
  function tooOld(what) {
    return noWebAssembly || what instanceof WebAssembly.CompileError || what instanceof WebAssembly.LinkError;
  }
  function notStarted(what) {
    let reason;
    if (fromDisk) {
      reason = 'Die Seite muss von einem Webserver geladen werden, nicht als Datei. Als Datei öffnet sich equitide.html.';
    } else if (tooOld(what)) {
      console.error('equitide: the WebAssembly did not start: ' + what);
      reason = 'Dieser Browser kann das Programm nicht ausführen: Er unterstützt WebAssembly nicht so weit, '
               + 'wie das Programm es braucht. Bitte öffnen Sie die Seite in einem neueren Browser.';
    } else {
      reason = 'Das Programm konnte nicht starten: ' + what;
    }
    caption.textContent = reason;
    page.showError(reason);
  }

  // Where the loader cannot even try, the page says so at once: its failed
  // fetch of the WebAssembly is not reported to the page.
  if (fromDisk || noWebAssembly)
    setTimeout(function () { notStarted('kein WebAssembly'); }, 0);

  // Served with its manifest, the page installs as an app and starts
  // without a network: its worker keeps the folder's files. The one file
  // has no manifest and no worker.
  if (!fromDisk && location.protocol !== 'file:' && 'serviceWorker' in navigator
      && document.querySelector('link[rel="manifest"]') !== null) {
    navigator.serviceWorker.register('equitide-worker.js').catch(function (error) {
      console.warn('equitide: the page will not start offline: ' + error);
    });
  }

  return { equitidePage: page, onAbort: notStarted };
})();
